/*
 * Prepares the figures the automatic expenses are calculated from and keeps the list of expenses
 * that apply. A parameter record is reset by InitParamCalcolaSpese, then takes its header data and
 * its totals from the two setters. Each expense is created through the class registry, filled from
 * a dataset record and given to the list, which owns it from then on.
 */
#include "erp/documents/DocumentExpenses.h"

#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DocumentHelpers.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {}  // namespace

void InitParamCalcolaSpese(tParamCalcolaSpese& p) {
  // Replaces the whole record, so it has to run before the setters; called later it would wipe
  // what they stored.
  p = tParamCalcolaSpese{};
  p.NumDecDivisa = FormatiApplicazione().GetDecimali(fnValoreIT);
}

void SetParamCalcolaSpese(tParamCalcolaSpese& p, int FlTipoDocumento, int NumDecDivisa, TDataSet* Testa,
                          bool DocEvade) {
  p.FlTipoDocumento = FlTipoDocumento;
  p.NumDecDivisa = NumDecDivisa;
  p.DocEvade = DocEvade;
  p.IdSpedizione = TestoCampo(Testa, QStringLiteral("IdSpedizione1"));
  p.IdZonaConsegna = TestoCampo(Testa, QStringLiteral("IdZonaConsegna"));
  p.IdContoTp = TestoCampo(Testa, QStringLiteral("IdClienteTp"));
  p.IdConto = TestoCampo(Testa, QStringLiteral("IdCliente"));
  p.IdDestinazione = InteroCampo(Testa, QStringLiteral("IdDestinazione"));
  p.IdCausale = TestoCampo(Testa, QStringLiteral("IdCausale"));
  p.DataDocumento = FieldDay(Testa, QStringLiteral("DataDocumento"));
}

void SetTotaliParamCalcolaSpese(tParamCalcolaSpese& p, TDataSet* Testa, TDataSet* Totali) {
  // These are the local amount's decimals, not p.NumDecDivisa, because the products below are in
  // the accounting currency.
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
  p.TotDocumento = NumeroCampo(Totali, QStringLiteral("TotDocumento"));
  p.TotImponibile = NumeroCampo(Totali, QStringLiteral("TotImponibile"));
  p.TotMerceLordo = NumeroCampo(Totali, QStringLiteral("TotMerceLordo"));
  p.TotMerceNetto = NumeroCampo(Totali, QStringLiteral("TotMerceNetto3"));
  p.CvlDocumento = NumeroCampo(Totali, QStringLiteral("CvlDocumento"));
  p.CvlImponibile = NumeroCampo(Totali, QStringLiteral("CvlImponibile"));
  const long double cambio = NumeroCampo(Testa, QStringLiteral("Cambio"));
  // With Cambio 1.2, goods of 10.33 and 2 decimals, 12.396 is stored as 12.40. A rate of 0 makes
  // both goods countervalues 0, while the document and taxable ones come ready from Totali.
  p.CvlMerceLordo = ArrotondaValore(dec, cambio * p.TotMerceLordo);
  p.CvlMerceNetto = ArrotondaValore(dec, cambio * p.TotMerceNetto);
  p.PesoLordo = NumeroCampo(Testa, QStringLiteral("PesoLordo"));
  p.PesoNetto = NumeroCampo(Testa, QStringLiteral("PesoNetto"));
  p.NumeroColli = NumeroCampo(Testa, QStringLiteral("NumeroColli"));
  p.TotaleVolume = NumeroCampo(Testa, QStringLiteral("TotaleVolume"));
}

void TXSpesaDoc::Clear() {
  IdSpesa.clear();
  FlTipoSpesa = -1;
  IdVoceSpesaGen.clear();
  FlForzaCalcolo = false;
  FlForzaEvasi = false;
}

void TXSpesaDoc::SetByDataSet(TDataSet* ADataSet) {
  IdSpesa = TestoCampo(ADataSet, QStringLiteral("IdSpesa"));
  FlTipoSpesa = InteroCampo(ADataSet, QStringLiteral("FlTipoSpesa"));
  IdVoceSpesaGen = TestoCampo(ADataSet, QStringLiteral("IdVoceSpesaGen"));
  FlForzaCalcolo = InteroCampo(ADataSet, QStringLiteral("FlForzaCalcolo")) == 1;
  FlForzaEvasi = InteroCampo(ADataSet, QStringLiteral("FlDocDaEvasione")) == 1;
}

std::unique_ptr<TXSpesaDoc> CreaSpesaDoc() { return XFactoryCreate<TXSpesaDoc>(QLatin1String(kSpesaDocClassName)); }

int TXElencoSpeseDoc::GetCount() const { return static_cast<int>(list_.size()); }

TXSpesaDoc* TXElencoSpeseDoc::GetSpesaDoc(int AIndex) const {
  if (AIndex < 0 || AIndex >= GetCount()) throw XException(QStringLiteral("Indice spesa %1 non valido").arg(AIndex));
  // The list keeps ownership. The pointer stays valid while other expenses are added, until this
  // one is deleted or the list is destroyed.
  return list_[static_cast<size_t>(AIndex)].get();
}

void TXElencoSpeseDoc::Add(std::unique_ptr<TXSpesaDoc> ASpesaDoc) {
  if (!ASpesaDoc) return;
  // The kind is read before the move below empties the pointer. With kinds 0 and 9 listed, another
  // 0 is dropped and another 9 is appended, so a caller must not keep a raw pointer to an expense
  // it passes in.
  const int tipo = ASpesaDoc->FlTipoSpesa;
  if (tipo == kSpesaTrasporto || tipo == kSpesaImballo || tipo == kSpesaIncasso)
    for (const auto& s : list_)
      if (s->FlTipoSpesa == tipo) return;  // the first of a kind stays; the new one is freed
  list_.push_back(std::move(ASpesaDoc));
}

void TXElencoSpeseDoc::Delete(int AIndex) {
  // Called only for its range check, which raises before erase could get an invalid position.
  // Later expenses move down one index, which matters to a loop that deletes as it goes.
  GetSpesaDoc(AIndex);
  list_.erase(list_.begin() + AIndex);
}
