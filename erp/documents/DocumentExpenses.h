#pragma once
// The automatic expenses of a sales document: what the calculation is given
// (tParamCalcolaSpese), one expense that applies (TXSpesaDoc) and the list
// of them (TXElencoSpeseDoc). The rules that fill, prune and write the list
// are operations of TDMISBas (DMI_SBas.Spese.cpp).

#include "erp/base/BusinessRecords.h"
#include "framework/shell/ClassRegistry.h"

#include <QString>
#include <memory>
#include <vector>

class TDataSet;

// Expense kinds: the three header fields and the expense rows.
inline constexpr int kSpesaTrasporto = 0;  // SpeseTrasporto
inline constexpr int kSpesaImballo = 1;    // SpeseImballo
inline constexpr int kSpesaIncasso = 2;    // SpeseIncasso
inline constexpr int kSpesaRigo = 9;       // a generic expense row

struct tParamCalcolaSpese {
  int FlTipoDocumento = -1;
  QString IdSpedizione, IdZonaConsegna, IdContoTp, IdConto;
  int IdDestinazione = 0;
  QString IdCausale;
  DayNumber DataDocumento = 0;
  int NumDecDivisa = 0;          // decimals of the document currency
  bool DocEvade = false;         // the document fulfils earlier documents
  int NumOrdineBase = 0;         // ordering number of the last row
  bool FlEliminaRigheSG = true;  // remove the existing expense rows
  // document currency
  long double TotDocumento = 0, TotImponibile = 0, TotMerceLordo = 0, TotMerceNetto = 0;
  // accounting currency
  long double CvlDocumento = 0, CvlImponibile = 0, CvlMerceLordo = 0, CvlMerceNetto = 0;
  long double PesoLordo = 0, PesoNetto = 0, NumeroColli = 0, TotaleVolume = 0;
};

// The defaults: no document type, texts empty, the local amount's decimals,
// the expense rows removed, every amount 0.
void InitParamCalcolaSpese(tParamCalcolaSpese& p);
// Type, decimals and fulfilment flag, and from the header IdSpedizione1,
// IdZonaConsegna, IdClienteTp, IdCliente, IdDestinazione, IdCausale,
// DataDocumento.
void SetParamCalcolaSpese(tParamCalcolaSpese& p, int FlTipoDocumento, int NumDecDivisa, TDataSet* Testa, bool DocEvade);
// The totals (TotMerceNetto from TotMerceNetto3), the goods' countervalues
// as the header's Cambio times the totals at the local amount's decimals,
// weights, packages and volume from the header.
void SetTotaliParamCalcolaSpese(tParamCalcolaSpese& p, TDataSet* Testa, TDataSet* Totali);

class TXSpesaDoc : public TXFactoryObject {
 public:
  TXSpesaDoc() { Clear(); }

  // Texts empty, kind -1, both flags off.
  virtual void Clear();
  // IdSpesa, FlTipoSpesa, IdVoceSpesaGen; FlForzaCalcolo and (from
  // FlDocDaEvasione) FlForzaEvasi when the column is 1.
  virtual void SetByDataSet(TDataSet* ADataSet);

  QString IdSpesa;
  int FlTipoSpesa = -1;
  QString IdVoceSpesaGen;
  bool FlForzaCalcolo = false;
  bool FlForzaEvasi = false;
};

inline constexpr const char* kSpesaDocClassName = "TXSpesaDoc";
// The class registered in place of TXSpesaDoc, or the class itself.
std::unique_ptr<TXSpesaDoc> CreaSpesaDoc();

// The expenses of one calculation; the list owns them.
class TXElencoSpeseDoc : public TXFactoryObject {
 public:
  int Count() const { return GetCount(); }
  TXSpesaDoc* SpesaDoc(int AIndex) const { return GetSpesaDoc(AIndex); }

  virtual int GetCount() const;
  // The expense at an index from 0; raises outside the list.
  virtual TXSpesaDoc* GetSpesaDoc(int AIndex) const;
  // At most one expense of each kind 0, 1, 2: one of a kind already listed
  // is dropped; kind 9 and any other kind are always added.
  virtual void Add(std::unique_ptr<TXSpesaDoc> ASpesaDoc);
  // Removes and frees the expense; raises outside the list.
  virtual void Delete(int AIndex);

 private:
  std::vector<std::unique_ptr<TXSpesaDoc>> list_;
};
