/*
 * Resolves the dataset behind a printed field, takes the number mask from the field's dictionary
 * attribute, and swaps a coded value for its caption while rendering. Format and caption lookup
 * both go through DataSetOfField, and a null from it leaves mask and text as they were.
 */
#include "framework/printing/XDBText.h"

#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.Dizionario.h"

TDataSet* TXDBText::DataSetOfField() const {
  if (DataField.isEmpty()) return nullptr;
  // The text's own pipeline wins over the report's; one that is not a TXDBPipelineBase yields no
  // dataset.
  TXDataPipeline* p = DataPipeline ? DataPipeline : (Report() ? Report()->DataPipeline : nullptr);
  auto* db = qobject_cast<TXDBPipelineBase*>(p);
  return db ? db->DataSet() : nullptr;
}

void TXDBText::SetFormato(TFormatoNumero value) {
  if (value == FFormato) return;
  FFormato = value;
  if (value != fnNessuno) DisplayFormat = FormatiApplicazione().GetDisplay(value);
}

void TXDBText::ImpostaFormato(const TKFormati& Formati) {
  TDataSet* ds = DataSetOfField();
  if (!ds) return;
  int colonna = -1;
  FFormato = numberFormatForAttribute(GetAttributoCampoDataSet(ds, DataField, acTipoNumero, colonna), FFormato);
  if (FFormato != fnNessuno) DisplayFormat = Formati.GetDisplay(FFormato);
}

QString TXDBText::Text(TXRenderer& r) {
  QString text = TXDBTextBase::Text(r);
  if (text.isEmpty()) return text;
  TDataSet* ds = DataSetOfField();
  if (!ds) return text;
  // Entries "code=caption", separated by the character of code 1; the code
  // must match exactly, letter case included.
  const QStringList entries = GetListaValoriDataSet(ds, DataField).split(QChar(1));
  for (const QString& entry : entries) {
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    // Only the first "=" separates, so for the text "A" the entry "A=x=y" prints "x=y".
    if (entry.left(eq) == text) return entry.mid(eq + 1);
  }
  return text;
}

QString TXDBPipeline::FieldAlias(const TXField* field) const { return field->FieldName(); }
