#pragma once
// The data text and the database pipeline every report module uses: the text
// takes its number format from the dictionary's number type of its field and
// prints the caption of a coded value; the pipeline shows each dataset field
// to the layouts under the field's own name.

#include "framework/controls/KFormati.h"
#include "framework/printing/XReport.h"

class TXDBText : public TXDBTextBase {
  Q_OBJECT
 public:
  explicit TXDBText(QObject* parent) : TXDBTextBase(parent) {}

  TFormatoNumero Formato() const { return FFormato; }
  // A kind other than fnNessuno takes its display mask from the program's formats.
  void SetFormato(TFormatoNumero value);
  // After the layout is built: the format from the field's dictionary number type.
  void Loaded() { ImpostaFormato(FormatiApplicazione()); }
  void ImpostaFormato(const TKFormati& Formati);

  QString Text(TXRenderer& r) override;

 private:
  TDataSet* DataSetOfField() const;
  TFormatoNumero FFormato = fnNessuno;
};

class TXDBPipeline : public TXDBPipelineBase {
  Q_OBJECT
 public:
  explicit TXDBPipeline(QObject* parent = nullptr) : TXDBPipelineBase(parent) {}
  QString FieldAlias(const TXField* field) const override;
};
