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

// The pieces the report modules build their layouts of: a data text, a label
// and a check box, in the layouts' 8-point font.
namespace elementi {

inline TXDBText* Campo(QObject* parent, const QString& field, const QRectF& rect, bool bold = false,
                       TXDataPipeline* pipeline = nullptr) {
  auto* t = new TXDBText(parent);
  t->UserName = field;
  t->Bounds = rect;
  t->DataField = field;
  t->DataPipeline = pipeline;
  t->Font.size = 8;
  t->Font.bold = bold;
  return t;
}

inline TXLabel* Etichetta(QObject* parent, const QString& text, const QRectF& rect, bool bold = false) {
  auto* l = new TXLabel(parent);
  l->Bounds = rect;
  l->Caption = text;
  l->Font.size = 8;
  l->Font.bold = bold;
  return l;
}

inline TXCheckBox* Casella(QObject* parent, const QString& field, const QRectF& rect,
                           TXDataPipeline* pipeline = nullptr) {
  auto* c = new TXCheckBox(parent);
  c->UserName = field;
  c->Bounds = rect;
  c->DataField = field;
  c->DataPipeline = pipeline;
  return c;
}

}  // namespace elementi
