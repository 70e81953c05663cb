#pragma once
// Field classes of the framework datasets and the value helpers they share.
// A field reads and writes its value through its dataset (GetFieldData and
// the SetFieldData funnel); it holds no value of its own.
//
// Values travel as QVariant. Decimal values (float, currency, BCD) travel as
// long double inside the variant: use XVariantToFloat / AsFloat, never
// toDouble(), to keep an amount.

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TDataSet;
class TXField;

enum TFieldType {
  ftUnknown,
  ftString,
  ftWideString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftLargeint,
  ftAutoInc,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftFMTBcd,
  ftDate,
  ftTime,
  ftDateTime,
  ftTimeStamp,
  ftMemo,
  ftWideMemo,
  ftBlob,
  ftBytes,
  ftGuid
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TProviderFlag { pfInUpdate = 0x1, pfInWhere = 0x2, pfInKey = 0x4, pfHidden = 0x8 };
Q_DECLARE_FLAGS(TProviderFlags, TProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TProviderFlags)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// Type families.
bool XIsStringType(TFieldType t);    // string, wide string, guid
bool XIsMemoType(TFieldType t);      // memo, wide memo
bool XIsIntegerType(TFieldType t);   // small int, int, word, autoinc, largeint
bool XIsFloatType(TFieldType t);     // float, currency, BCD, FMT-BCD
bool XIsDateTimeType(TFieldType t);  // date, time, date-time, time stamp
QString XFieldTypeName(TFieldType t);

// ---------------------------------------------------------------------------
// Values

// Wraps a long double in a variant (the type every decimal field stores).
QVariant XVariantFromFloat(long double value);
// Any numeric or numeric-text variant as long double (texts in C notation).
long double XVariantToFloat(const QVariant& value, bool* ok = nullptr);
bool XIsFloatVariant(const QVariant& value);
// Text to long double. Accepts the regional decimal separator and ".",
// thousands separators are refused; an optional exponent. Blanks around allowed.
bool XTextToFloat(const QString& text, long double& result);
// Text to integer (optional sign, digits only, blanks around allowed).
bool XTextToInteger(const QString& text, qint64& result);
// Rounds halves to even (the integer conversion of every decimal field).
qint64 XRoundToInteger(long double value);
// Rounds to the given decimals, halves away from zero (fixed decimal storage).
long double XRoundDecimals(long double value, int decimals);

// Date-times are wall-clock values without time zone: the engine keeps them
// on the Qt::UTC time basis (no daylight-saving gaps, no time-zone look-ups) and
// compares them by date and time. Bind them to SQL by their text.
QDateTime XDateTime(const QDate& date, const QTime& time = QTime(0, 0));
// Any QDateTime as the same wall-clock value in the engine's form.
QDateTime XWallClock(const QDateTime& value);

// The date zero, 30 December 1899 00:00 (a float date of 0).
QDateTime XZeroDateTime();
// 1 January 1900 00:00: the empty date of the local work database.
QDateTime XLocalEmptyDateTime();
// Days since the date zero, time of day as fraction.
long double XDateTimeToFloat(const QDateTime& value);
QDateTime XFloatToDateTime(long double value);
// A variant (date, date-time, number of days, or text in the short date
// format) as a date-time; invalid when it is none of those.
QDateTime XVariantToDateTime(const QVariant& value);
// Text in the regional short date format, optionally followed by a time.
QDateTime XTextToDateTime(const QString& text);

// Comparison used by sorting, locating and filters: null first, numbers by
// value (long double), texts by code (or without regard to case), dates by time.
int XCompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive = false);

// Settings for texts of dates and money beyond FormatSettings()
// (XFormatSettings.h), which gives the decimal, thousands and date
// separators and the short date pattern every text here follows.
struct TXRegionalSettings {
  QChar TimeSeparator = QLatin1Char(':');
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");  // codes of XFormatDateTime
  int CurrencyDecimals = 2;
  QString CurrencyString = QStringLiteral("€");
};
TXRegionalSettings& XRegionalSettings();
// The short date of FormatSettings() in the codes of XFormatDateTime ("dd/mm/yyyy").
QString XShortDateFormat();

// Number formatting with a format text (FormatFloat of XFormatSettings.h):
// "0" digit, "#" optional digit, "." decimal point, "," thousands, "E+"/"E-"
// exponent, quoted literals, up to three sections "positive;negative;zero".
QString XFormatFloat(const QString& format, long double value);
// General format with the given significant digits (2 to 18).
QString XFloatToText(long double value, int precision = 15);
// Fixed format with the given decimals, with or without thousands separators.
QString XFloatToFixed(long double value, int decimals, bool thousands = false);
// Money text: thousands, currency decimals, currency sign after the value.
QString XFloatToCurrencyText(long double value);
// Date formatting with day-month-year codes: d dd ddd dddd m mm mmm mmmm yy
// yyyy h hh n nn s ss z zzz, "/" and ":" as the regional separators, 'quoted'
// literals; "m" right after an hour code means minutes.
QString XFormatDateTime(const QString& format, const QDateTime& value);
// The default text of a date-time: the short date, then the time when it is not 00:00:00.
QString XDateTimeToText(const QDateTime& value, TFieldType type = ftDateTime);

// ---------------------------------------------------------------------------
// Fields

using TFieldNotifyEvent = std::function<void(TXField* field)>;
// Text wanted for the display (displayText true) or for editing.
using TFieldGetTextEvent = std::function<void(TXField* field, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TXField* field, const QString& text)>;

// A field of a dataset. Generic behaviour follows DataType; the framework's
// own classes below refine it.
class TXField {
 public:
  explicit TXField(TFieldType type = ftUnknown, int size = 0);
  virtual ~TXField();
  TXField(const TXField&) = delete;
  TXField& operator=(const TXField&) = delete;

  // --- identity and layout
  TDataSet* DataSet() const { return dataSet_; }
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The label set by the program; the field name when none was set.
  QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
  QString DisplayName() const { return DisplayLabel(); }
  TFieldType DataType() const { return dataType_; }
  virtual void SetFieldType(TFieldType type);
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  virtual void SetPrecision(int precision) { precision_ = precision; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
  bool Calculated() const { return fieldKind_ == fkCalculated || fieldKind_ == fkInternalCalc; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  bool IsDataField() const { return fieldKind_ == fkData; }
  // Column of the record store (data fields), -1 when not bound.
  int FieldNo() const { return fieldNo_; }
  // Position among the dataset's fields.
  int Index() const;

  // --- presentation
  const QString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
  const QString& EditFormat() const { return editFormat_; }
  void SetEditFormat(const QString& format) { editFormat_ = format; }
  const QString& EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask) { editMask_ = mask; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value) { visible_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a) { alignment_ = a; }
  TProviderFlags ProviderFlags() const { return providerFlags_; }
  void SetProviderFlags(TProviderFlags flags) { providerFlags_ = flags; }
  // "Table.Column" of the database column the field comes from.
  const QString& Origin() const { return origin_; }
  void SetOrigin(const QString& origin) { origin_ = origin; }
  qintptr Tag() const { return tag_; }
  void SetTag(qintptr tag) { tag_ = tag; }
  // Character accepted by the field's editor.
  virtual bool IsValidChar(QChar c) const;
  // Lets a control ask for the focus on this field (deFocusControl).
  void FocusControl();

  // --- lookup fields (FieldKind fkLookup)
  const QString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const QString& names) { keyFields_ = names; }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* ds) { lookupDataSet_ = ds; }
  const QString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
  const QString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const QString& name) { lookupResultField_ = name; }

  // --- values (current version of the active record)
  virtual bool IsNull() const;
  QVariant Value() const { return GetAsVariant(); }
  void SetValue(const QVariant& value) { SetAsVariant(value); }
  QVariant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const QVariant& value);
  QString AsString() const { return GetAsString(); }
  void SetAsString(const QString& value) { SetAsStringImpl(value); }
  int AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int value) { SetAsIntegerImpl(value); }
  qint64 AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(qint64 value) { SetAsLargeIntImpl(value); }
  long double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(long double value) { SetAsFloatImpl(value); }
  long double AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(long double value) { SetAsFloatImpl(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanImpl(value); }
  QDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(const QDateTime& value) { SetAsDateTimeImpl(value); }
  // The edit text (OnGetText with displayText false) and its setter (OnSetText, else AsString).
  QString Text() const;
  void SetText(const QString& text);
  QString DisplayText() const;
  void Clear() { SetData(QVariant()); }
  // Versions of the value: as loaded or last merged, as stored, as being edited.
  QVariant OldValue() const;
  QVariant CurValue() const;
  QVariant NewValue() const;

  // Raw access through the dataset (no conversion): the funnel.
  QVariant GetData() const;
  void SetData(const QVariant& value);

  // Which of the field classes the stores treat apart this field is (worked
  // out once: a field's class never changes).
  enum class Classe : signed char { Altro, DataOra, Numero, Testo };
  Classe ClasseCampo() const {
    if (classe_ < 0) classe_ = static_cast<signed char>(calcolaClasse());
    return static_cast<Classe>(classe_);
  }

  // --- events
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  friend class TDataSet;
  // Getters and setters refined by the field classes.
  virtual QVariant GetAsVariant() const;
  virtual void SetVarValue(const QVariant& value);  // value is not null
  virtual QString GetAsString() const;
  virtual void SetAsStringImpl(const QString& value);
  virtual int GetAsInteger() const;
  virtual void SetAsIntegerImpl(int value);
  virtual qint64 GetAsLargeInt() const;
  virtual void SetAsLargeIntImpl(qint64 value);
  virtual long double GetAsFloat() const;
  virtual void SetAsFloatImpl(long double value);
  virtual long double GetAsCurrency() const;
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanImpl(bool value);
  virtual QDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeImpl(const QDateTime& value);
  // Text for display or edit, without the OnGetText handler.
  virtual QString GetText(bool displayText) const;
  virtual int DefaultWidth() const;
  // Converts a value of any type to what this field stores (called by the
  // generic setters); raises the conversion messages.
  QVariant ConvertForStore(const QVariant& value) const;
  [[noreturn]] void RaiseConversion(const char* format, const QString& text) const;
  [[noreturn]] void RaiseRange(long double value, long double min, long double max) const;

 private:
  Classe calcolaClasse() const;
  mutable signed char classe_ = -1;
  TDataSet* dataSet_ = nullptr;
  int fieldNo_ = -1;
  int calcIndex_ = -1;  // slot among the calculated values
  QString fieldName_, displayLabel_, displayFormat_, editFormat_, editMask_, origin_;
  TFieldType dataType_;
  int size_;
  int precision_ = 0;
  TFieldKind fieldKind_ = fkData;
  bool readOnly_ = false, visible_ = true, required_ = false;
  int displayWidth_ = 0;
  TAlignment alignment_ = taLeftJustify;
  TProviderFlags providerFlags_ = TProviderFlags(pfInUpdate) | pfInWhere;
  qintptr tag_ = 0;
  QString keyFields_, lookupKeyFields_, lookupResultField_;
  TDataSet* lookupDataSet_ = nullptr;
};

// The framework's text field: the datasets apply their text rules to it.
class TXStringField : public TXField {
 public:
  explicit TXStringField(int size = 20) : TXField(ftWideString, size) {}
};

// Boolean field; its text follows DisplayValues ("True;False").
class TXBooleanField : public TXField {
 public:
  TXBooleanField() : TXField(ftBoolean) { SetAlignment(taCenter); }
  const QString& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const QString& values) { displayValues_ = values; }

 protected:
  QString GetAsString() const override;
  void SetAsStringImpl(const QString& value) override;
  QString GetText(bool displayText) const override;

 private:
  QString displayValues_ = QStringLiteral("True;False");
};

// Limit of a memo's display text (characters); 0 shows the platform text.
extern int XMemoDisplayLimit;

enum TXMemoDisplayValue { dvClass, dvFull };

// The framework's memo field: shows its lines joined by blanks, cut with "...".
class TXMemoField : public TXField {
 public:
  TXMemoField() : TXField(ftWideMemo) {}
  TXMemoDisplayValue DisplayValue() const { return displayValue_; }
  void SetDisplayValue(TXMemoDisplayValue v) { displayValue_ = v; }

 protected:
  QString GetText(bool displayText) const override;

 private:
  TXMemoDisplayValue displayValue_ = dvClass;
};

enum TXTipoNumerico { tnSmallint, tnInteger, tnFloat, tnBcd, tnFMTBcd };

// One numeric field for five storage kinds, with formats, precision, money
// flag and a value range enforced on assignment. Integer kinds store int,
// the other kinds long double (BCD rounded to 4 decimals, FMT-BCD unrounded).
class TXNumericField : public TXField {
 public:
  TXNumericField();
  TXTipoNumerico TipoNumero() const { return tipoNumero_; }
  void SetTipoNumero(TXTipoNumerico kind);
  // Maps a data type to the kind first (other types leave it).
  void SetFieldType(TFieldType type) override;
  bool Currency() const { return currency_; }
  void SetCurrency(bool value);               // float kind only
  void SetPrecision(int precision) override;  // float kind only, held in 2..15
  long double MinValue() const { return minValue_; }
  void SetMinValue(long double value);
  long double MaxValue() const { return maxValue_; }
  void SetMaxValue(long double value);
  qint32 MinRange() const { return minRange_; }
  qint32 MaxRange() const { return maxRange_; }
  bool CheckRange() const { return checkRange_; }
  // Bytes of the stored value by kind: 2, 4, 8, 34, 34.
  int DataSize() const;
  bool IsValidChar(QChar c) const override;

 protected:
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  QString GetAsString() const override;
  void SetAsStringImpl(const QString& value) override;
  int GetAsInteger() const override;
  void SetAsIntegerImpl(int value) override;
  qint64 GetAsLargeInt() const override;
  void SetAsLargeIntImpl(qint64 value) override;
  long double GetAsFloat() const override;
  void SetAsFloatImpl(long double value) override;
  long double GetAsCurrency() const override;
  QString GetText(bool displayText) const override;

 private:
  bool IsIntegerKind() const { return tipoNumero_ == tnSmallint || tipoNumero_ == tnInteger; }
  void StoreDecimal(long double value);

  TXTipoNumerico tipoNumero_ = tnFloat;
  qint32 minRange_ = 0, maxRange_ = 0;
  bool currency_ = false;
  bool checkRange_ = false;
  long double minValue_ = 0, maxValue_ = 0;
};

// The time-stamp field. On the local work database (the dataset answers
// UsesLocalEmptyDate) 1 January 1900 stands for an empty date.
class TXDateTimeField : public TXField {
 public:
  TXDateTimeField() : TXField(ftTimeStamp) {}
  bool IsNull() const override;

 protected:
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  QDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(const QDateTime& value) override;
  long double GetAsFloat() const override;
  void SetAsFloatImpl(long double value) override;
  QString GetText(bool displayText) const override;
  int DefaultWidth() const override { return 8; }

 private:
  bool LocalRule() const;
};

Q_DECLARE_METATYPE(long double)
