#pragma once
// The current row of a document or movement of any kind the serial rules
// handle, read with its header and at most one detail-quantity row into one
// typed record (TXRigheDocFields). TXRigheDoc owns one record; TXElencoRigheDoc
// owns a list of them. All three are created through the class-substitution
// dictionary (CreaRigheDoc, CreaElencoRigheDoc), so a registered subclass
// replaces them everywhere.
//
// SetByDataSet assigns only what the kind provides; the other fields keep
// their values. A column the kind needs and the datasets lack raises the
// data layer's field-not-found error. The look-ups of work orders and of the
// product's first unit run on the company connection with bound values.

#include <QString>
#include <memory>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "erp/base/Products.h"
#include "framework/shell/ClassRegistry.h"

class TDataSet;
class TXDatabase;

class TXRigheDocFields : public TXFactoryObject {
 public:
  TXRigheDocFields();
  ~TXRigheDocFields() override;

  // --- in slot order
  virtual void Clear();
  // DataSetR the row, DataSetT its header (null: header columns read from
  // the row), DataSetD one detail-quantity row or null.
  virtual void SetByDataSet(int TipoDoc, TDataSet* DataSetT, TDataSet* DataSetR, TDataSet* DataSetD);

  // The company connection (null: the session's "GlobalDatabase").
  void SetDatabase(TXDatabase* db) { FDatabase = db; }

  int KTestaDoc = 0;
  int KRigoDoc = 0;
  int KDettDoc = 0;
  DayNumber DataDocumento = 0;
  int TipoRigo = 0;
  QString IdProdotto;
  QString IdFase;
  int IdMagazzino = 0;
  QString IdVariante;
  QString Gruppo;
  QString IdLotto;
  QString IdDimensioneD;
  QString IdUm;
  long double FattConvProd = 1;
  long double Quantita = 0;
  long double QuantitaSal = 0;
  int Stato = 0;
  int FlEsiNegativa = 0;
  bool FlUltimaFase = false;
  QString IdFasePrec;
  QString IdFaseSucc;
  int KODL = 0;
  int KODLC = 0;
  int KODP = 0;
  QString DescriProd;
  QString NomeCampoKR;
  int FlErrore = 0;
  int FlSelez = 0;
  long double InEvasione = 0;
  std::unique_ptr<TXArticoloDettagli> ArticoloDettagli;

 private:
  TXDatabase& Database() const;
  bool SuDatabaseAzienda(TDataSet* ds) const;
  void DatiCiclo(int IdAlternativa);

  TXDatabase* FDatabase = nullptr;
};

class TXRigheDoc : public TXFactoryObject {
 public:
  TXRigheDoc();
  ~TXRigheDoc() override;
  std::unique_ptr<TXRigheDocFields> Campi;
};

class TXElencoRigheDoc : public TXFactoryObject {
 public:
  TXElencoRigheDoc();
  ~TXElencoRigheDoc() override;

  // --- in slot order
  virtual int GetCount() const;
  // Raises "Indice fuori dai limiti della lista (%d)" outside 0..Count-1.
  virtual TXRigheDoc* GetRigoDoc(int index) const;
  // The list takes ownership.
  virtual void Add(std::unique_ptr<TXRigheDoc> RigoDoc);

  int Count() const { return GetCount(); }

 private:
  std::vector<std::unique_ptr<TXRigheDoc>> FElenco;
};

std::unique_ptr<TXElencoRigheDoc> CreaElencoRigheDoc();
std::unique_ptr<TXRigheDoc> CreaRigheDoc();
