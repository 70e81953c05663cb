#pragma once
// The VAT summary of a purchase document that a caller hands to the totals
// engine so that the stored totals follow it: one VAT line (TXIvaTotDoc), a
// list of lines with its stored totals (TXElencoIvaTotDoc), and the stored
// and new summaries of one document (TXDatiIvaTotDoc) with the comparisons
// and the write into the engine's totals. Lines and lists are made through
// the factory dictionary (CreaIvaTotDoc, CreaElencoIvaTotDoc), so that a
// class registered in place of one of them is made instead.
//
// VAT codes are read from AliquoteIVA on the base module's connection, else
// the session's "GlobalDatabase".

#include <QString>
#include <memory>
#include <vector>

#include "erp/totals/TotalsRecords.h"
#include "framework/shell/ClassRegistry.h"

class TDataSet;

class TXIvaTotDoc : public TXFactoryObject {
 public:
  TXIvaTotDoc();
  ~TXIvaTotDoc() override = default;

  virtual void Clear();
  // From the current row of a dataset with "IdIva", "Imponibile", "Imposta".
  virtual void LeggiDatiIva(TDataSet* DS);
  virtual void LeggiDatiIva(const QString& IdIva, long double Imponibile, long double Imposta);
  // Appends a record unless the dataset is being edited, writes "IdIva",
  // "DsIva", "Imponibile", "Imposta" and posts.
  virtual void ScriviDatiIva(TDataSet* DS);

  QString IdIva;
  QString DsIva;
  long double AliquotaIva = 0;
  int FlOmaggio = 0;       // not 0: a gift code, its taxable out of the totals; 2: its tax too
  int FlLiquidazione = 0;  // 2: the tax out of the document total
  long double Imponibile = 0;
  long double Imposta = 0;

 protected:
  // The code's description, rate and kinds when AliquoteIVA has it.
  void LeggiCodice();
};

class TXElencoIvaTotDoc : public TXFactoryObject {
 public:
  TXElencoIvaTotDoc();
  ~TXElencoIvaTotDoc() override;

  int Count() const { return LeggiCount(); }
  long double NewTotImponibile() const { return LeggiNewTotImponibile(); }
  long double NewTotImposta() const { return LeggiNewTotImposta(); }

  virtual int LeggiCount() const;
  // The line at an index from 0; raises outside the list.
  virtual TXIvaTotDoc* GetAliquotaDoc(int Index) const;
  // Taxable of the lines whose FlOmaggio is 0; tax of those whose FlOmaggio is not 2.
  virtual long double LeggiNewTotImponibile() const;
  virtual long double LeggiNewTotImposta() const;
  virtual void Clear();
  virtual void Add(std::unique_ptr<TXIvaTotDoc> Line);
  // 0 appends a header-totals record with the lines, 1 reads the lines'
  // figures back from it, 2 writes the lines and the totals into it.
  virtual void GestioneDatiIvaDoc(int Operazione, TDataSet* DS);

  long double TotImponibile = 0;
  long double TotImposta = 0;

 private:
  std::vector<std::unique_ptr<TXIvaTotDoc>> list_;
};

class TXDatiIvaTotDoc : public TXFactoryObject {
 public:
  TXDatiIvaTotDoc();
  ~TXDatiIvaTotDoc() override;

  TXElencoIvaTotDoc* DatiIvaOld() const { return old_.get(); }
  TXElencoIvaTotDoc* DatiIvaNew() const { return new_.get(); }

  virtual void InitDatiIvaDoc();
  // The stored summary of a supplier (11) or subcontracting (21) invoice.
  virtual void LeggiDatiDB(int TipoDocumento, TDataSet* DST);
  // The new summary from a header-totals dataset (IdIva01 ... up to the first empty code).
  virtual void LeggiDatiLocali(TDataSet* DS);
  // Writes the new summary into the engine's totals.
  virtual void ScriviDatiCalcTotali(TKDati_TotaliDocs& Dati);
  // The new summary equals the stored one at N decimals (an empty new one equals anything).
  virtual bool ComparaDatiIvaDoc(int Decimali);
  // The new summary equals the engine's VAT entries at N decimals.
  virtual bool ComparaDatiIvaCalc(const TKDati_TotaliDocs& Dati, int Decimali);

 private:
  std::unique_ptr<TXElencoIvaTotDoc> old_;
  std::unique_ptr<TXElencoIvaTotDoc> new_;
};

// The names the factory dictionary knows the classes by.
inline constexpr const char* kIvaTotDocClassName = "TXIvaTotDoc";
inline constexpr const char* kElencoIvaTotDocClassName = "TXElencoIvaTotDoc";

// A new line / list: the registered substitute class, else the class itself.
std::unique_ptr<TXIvaTotDoc> CreaIvaTotDoc();
std::unique_ptr<TXElencoIvaTotDoc> CreaElencoIvaTotDoc();
