/*
 * Lets the user pick a column, then a comparison, then up to two values, and turns these choices
 * into one filter appended to the caller's list. Each choice resets what depends on it: a new
 * column refills the comparisons, and a new comparison empties the value boxes and decides which
 * of them accept text. A combo index is used directly as an index into fields_ or operators_, so a
 * combo and its list have to be filled together and in the same order. The caller's list stays
 * untouched until the typed values have been read without an exception.
 */
#include "framework/data/ui/XTable.Filter.DialogAdd.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XNotifier.h"
#include "framework/data/XErrors.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

TXFilterDialogAdd::TXFilterDialogAdd(TDataSet* dataSet, const QStringList& notVisibleColumns, TXFilters* filters,
                                     QWidget* parent)
    : QDialog(parent), dataSet_(dataSet), filters_(filters) {
  setObjectName(QStringLiteral("XFilterDialogAdd"));
  setWindowTitle(QStringLiteral("Aggiunge filtro"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(354, 219);

  ApplicationIcon = new QLabel(this);
  ApplicationIcon->setObjectName(QStringLiteral("ApplicationIcon"));
  ApplicationIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  ApplicationIcon->setFixedSize(32, 32);
  ColumnLabel = new QLabel(QStringLiteral("Colonna:"), this);
  ColumnComboBox = new QComboBox(this);
  ColumnComboBox->setObjectName(QStringLiteral("ColumnComboBox"));
  ColumnComboBox->setMaxVisibleItems(20);
  OperatorTypeLabel = new QLabel(QStringLiteral("Tipo filtro:"), this);
  OperatorTypeComboBox = new QComboBox(this);
  OperatorTypeComboBox->setObjectName(QStringLiteral("OperatorTypeComboBox"));
  OperatorTypeComboBox->setMaxVisibleItems(20);
  ValuesLabel = new QLabel(QStringLiteral("Valori:"), this);
  Value1TextBox = new QLineEdit(this);
  Value1TextBox->setObjectName(QStringLiteral("Value1TextBox"));
  Value2TextBox = new QLineEdit(this);
  Value2TextBox->setObjectName(QStringLiteral("Value2TextBox"));
  Value1TextBox->setEnabled(false);
  Value2TextBox->setEnabled(false);
  ConfirmButton = new QPushButton(QStringLiteral("&Ok"), this);
  ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
  ConfirmButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("A&nnulla"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setAutoDefault(false);
  ColumnLabel->setBuddy(ColumnComboBox);
  OperatorTypeLabel->setBuddy(OperatorTypeComboBox);
  ValuesLabel->setBuddy(Value1TextBox);

  auto* grid = new QGridLayout;
  grid->addWidget(ColumnLabel, 0, 0);
  grid->addWidget(ColumnComboBox, 0, 1);
  grid->addWidget(OperatorTypeLabel, 1, 0);
  grid->addWidget(OperatorTypeComboBox, 1, 1);
  grid->addWidget(ValuesLabel, 2, 0);
  grid->addWidget(Value1TextBox, 2, 1);
  grid->addWidget(Value2TextBox, 3, 1);
  auto* body = new QHBoxLayout;
  body->addWidget(ApplicationIcon, 0, Qt::AlignTop);
  body->addLayout(grid, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(ConfirmButton);
  bottom->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(bottom);

  fields_ = XFilterableFields(dataSet_, notVisibleColumns);
  for (TXField* f : fields_) ColumnComboBox->addItem(f->DisplayName());
  // Qt selects the first entry as soon as an empty combo receives one, so the index goes back to
  // -1 and the user has to choose a column.
  ColumnComboBox->setCurrentIndex(-1);

  // activated reports only the user's own choice, so filling a combo or setting its index in code
  // does not run these handlers.
  connect(ColumnComboBox, &QComboBox::activated, this, [this] { ColumnComboBoxClick(); });
  connect(OperatorTypeComboBox, &QComboBox::activated, this, [this] { OperatorTypeComboBoxClick(); });
  connect(ConfirmButton, &QPushButton::clicked, this, [this] {
    // No exception may leave a Qt slot. EAbort ends the attempt silently, other standard
    // exceptions become a warning, and the dialog stays open in both cases because accept() was
    // not reached.
    try {
      ConfirmButtonClick();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
      DataWarningNotifier().Warning(QString::fromUtf8(e.what()));
    }
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool TXFilterDialogAdd::ShowDialog(TDataSet* dataSet, const QStringList& notVisibleColumns, TXFilters* filters,
                                   QWidget* parent) {
  TXFilterDialogAdd dialog(dataSet, notVisibleColumns, filters, parent);
  return dialog.exec() == QDialog::Accepted;
}

// Null while no column is chosen, since the combo's index is then -1.
TXField* TXFilterDialogAdd::CurrentField() const {
  const int i = ColumnComboBox->currentIndex();
  return i >= 0 && i < fields_.size() ? fields_[i] : nullptr;
}

// The dependent controls are reset before the field is looked up, so without a column the dialog
// is left with no comparisons and both value boxes disabled.
void TXFilterDialogAdd::ColumnComboBoxClick() {
  Value1TextBox->clear();
  Value2TextBox->clear();
  Value1TextBox->setEnabled(false);
  Value2TextBox->setEnabled(false);
  OperatorTypeComboBox->clear();
  operators_.clear();
  TXField* field = CurrentField();
  if (!field) return;
  operators_ = XFilterOperatorsFor(field->DataType());
  for (TXFilterOperatorType op : operators_) OperatorTypeComboBox->addItem(XFilterOperatorCaption(op));
  OperatorTypeComboBox->setCurrentIndex(-1);
}

void TXFilterDialogAdd::OperatorTypeComboBoxClick() {
  const int i = OperatorTypeComboBox->currentIndex();
  const bool chosen = i >= 0 && i < operators_.size();
  Value1TextBox->clear();
  Value2TextBox->clear();
  Value1TextBox->setEnabled(chosen);
  // operators_ is indexed only after chosen has proved the index to be in range.
  Value2TextBox->setEnabled(chosen && XFilterOperatorHasTwoValues(operators_[i]));
}

// Text columns keep the input as typed, blanks included, while the other types work on the trimmed
// text: two blanks are a value for a string column but null for a number.
QVariant TXFilterDialogAdd::ReadValue(const TXField* field, const QString& text) {
  const QString trimmed = text.trimmed();
  const TFieldType type = field->DataType();
  if (XIsStringType(type) || XIsMemoType(type)) return text.isEmpty() ? QVariant() : QVariant(text);
  if (trimmed.isEmpty()) return {};
  auto invalid = [&] {
    return XException(
        QStringLiteral("Il valore \"%1\" non è valido per la colonna \"%2\"!").arg(trimmed, field->DisplayName()));
  };
  if (type == ftSmallint || type == ftInteger) {
    // The number is read into 64 bits first so that the range test can see an overflow: 3000000000
    // is above the largest qint32, 2147483647, and is refused instead of being cut.
    qint64 v = 0;
    if (!XTextToInteger(trimmed, v) || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
      throw invalid();
    return QVariant(qint32(v));
  }
  if (XIsFloatType(type)) {
    long double v = 0;
    if (!XTextToFloat(trimmed, v)) throw invalid();
    return XVariantFromFloat(v);
  }
  if (XIsDateTimeType(type)) {
    const QDateTime d = XTextToDateTime(trimmed);
    if (!d.isValid()) throw invalid();
    return d;
  }
  return {};
}

// Both values are read before the filter is created, so a value that does not read raises while
// the list is unchanged. Text in the second box counts only for a comparison with two values.
// Without a column or a comparison the click has no effect.
void TXFilterDialogAdd::ConfirmButtonClick() {
  TXField* field = CurrentField();
  const int op = OperatorTypeComboBox->currentIndex();
  if (!field || op < 0 || op >= operators_.size()) return;
  const TXFilterOperatorType type = operators_[op];
  const QVariant v1 = ReadValue(field, Value1TextBox->text());
  const QVariant v2 = XFilterOperatorHasTwoValues(type) ? ReadValue(field, Value2TextBox->text()) : QVariant();
  auto filter = XCreateFilter(field, type, v1, v2);
  if (filter && filters_) filters_->AddFilter(std::move(filter));
  accept();
}
