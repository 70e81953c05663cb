/*
 * Builds the overflow warning for a document's buffers, resets the record that a totals
 * computation fills, and holds the lookup table of the document types the engine handles. The
 * reset works on the record in place and allocates nothing new, so one record can serve several
 * documents in turn, provided it is cleared before each one. The type table is constant data: a
 * lookup hands out a pointer into it, and callers take table and key names from that entry.
 */
#include "erp/totals/TotalsRecords.h"

#include <algorithm>

// The figures are typed out here and not taken from the kMax constants, so a changed bound needs
// its text changed too. The bound on instalments has no text of its own.
QString MessaggioLimiteTotali(TLimiteTotali limite, const QString& RifDocumento) {
  const char* numero = "";
  const char* cosa = "";
  switch (limite) {
    case TLimiteTotali::Righe:
      numero = "4000";
      cosa = " righe";
      break;
    case TLimiteTotali::CodiciIva:
      numero = "50";
      cosa = " codici Iva";
      break;
    case TLimiteTotali::Conti:
      numero = "200";
      cosa = " sottoconti di costo/ricavo";
      break;
    case TLimiteTotali::Centri:
      numero = "500";
      cosa = " centri di costo/ricavo";
      break;
    case TLimiteTotali::GruppiProvvigioni:
      numero = "100";
      cosa = " gruppi provvigioni";
      break;
  }
  return QStringLiteral("Attenzione: il documento <") + RifDocumento + QStringLiteral("> contiene più di ") +
         QLatin1String(numero) + QLatin1String(cosa) +
         QStringLiteral(". I totali calcolati NON sono corretti. Contattare il servizio di assistenza");
}

namespace {
// T{} brings back the defaults declared in the entry's struct, empty strings included. n must not
// exceed N.
template <class T, std::size_t N>
void ClearFirst(std::array<T, N>& a, int n) {
  std::fill(a.begin(), a.begin() + n, T{});
}
}  // namespace

// Each buffer is cleared up to its full bound and not up to its Max counter, so the result doesn't
// depend on the counters being right beforehand. The extra last entry is skipped because it is
// never filled.
void AzzeraDatiTotali(TKDati_TotaliDocs& D) {
  ClearFirst(D.VIva, kMaxIvaTotali);
  ClearFirst(D.VRicavi, kMaxRicaviTotali);
  ClearFirst(D.VProvv, kMaxProvvTotali);
  ClearFirst(D.VCommesse, kMaxCommesseTotali);
  ClearFirst(D.VRate, kMaxRateTotali);
  ClearFirst(D.VRateRDA, kMaxRateTotali);
  ClearFirst(D.VRateSplit, kMaxRateTotali);
  ClearFirst(D.VRateSplitCV, kMaxRateTotali);
  ClearFirst(D.VSpeseImp, kMaxIvaTotali);
  // A new field that the computation adds to, rather than assigns, must be reset here as well, or
  // the previous document's amount would carry over.
  D.TotaleMerce = 0;
  D.TotaleRigheBollo = 0;
  D.TotaleProdotti = 0;
  D.TotaleNoProdotti = 0;
  D.TotaleOmaggi = 0;
  D.TotaleCessioni = 0;
  D.TotaleIvaOmaggi = 0;
  D.CVTotaleIvaOmaggi = 0;
  D.TotaleImpOmaggi = 0;
  D.CVTotaleImpOmaggi = 0;
  D.TotaleRigheRDA = 0;
  D.TotaleImponibileRDA = 0;
  D.TotaleRda = 0;
  D.TotaleImponibileRDABase = 0;
  D.TotaleRdaBase = 0;
  D.TotaleImponibileRDAAgg = 0;
  D.TotaleRdaAgg = 0;
  D.TotaleMerceNoSCT = 0;
  D.TotaleProdottiNoSCT = 0;
  D.TotaleNoProdottiNoSCT = 0;
  D.TotaleIvaRC = 0;
  D.CVTotaleIvaRC = 0;
  D.TotaleManodoperaAss = 0;
  D.TotaleMerceIvaEsclusa = 0;
  D.TotaleImponibileTIK = 0;
  D.IncassoTicket = 0;
  D.TotaleIvaTIK = 0;
  D.TotaleDocumentoTIK = 0;
  D.TotaleMerceLordo = 0;
  D.TotaleIvaSplit = 0;
  D.CVTotaleIvaSplit = 0;
  D.TotaleStorniForfait = 0;
  D.IdIvaBolloEsenzione.clear();
  D.MaxIva = 0;
  D.MaxRate = 0;
  D.MaxRicavi = 0;
  D.MaxProvv = 0;
  D.MaxCommesse = 0;
  D.FlDocEvaso = false;
}

// Entries are filled by position, so the order of the strings must follow the struct. The codes
// have gaps (3 and 5 are absent), so a code can't serve as an index.
const std::array<TTipoDocTotali, 14> kTipiDocTotali = {{
    {0, "DDT cliente", "BolleCliTeste", "KBolleCliT", "BolleCliRighe", "KBolleCliR", "BolleCliTot", true},
    {1, "Fattura cliente", "FattureCliTeste", "KFattCliT", "FattureCliRighe", "KFattCliR", "FattureCliTot", true},
    {2, "Ordine cliente", "OrdiniCliTeste", "KOrdiniCliT", "OrdiniCliRighe", "KOrdiniCliR", "OrdiniCliTot", true},
    {4, "Offerta cliente", "OfferteCliTeste", "KOfferteCliT", "OfferteCliRighe", "KOfferteCliR", "OfferteCliTot", true},
    {6, "Vendita al dettaglio", "VenditeDettT", "KVenditaDettT", "VenditeDettR", "KVenditaDettR", "VenditeDettTot",
     true},
    {10, "DDT fornitore", "BolleForTeste", "KBolleForT", "BolleForRighe", "KBolleForR", "BolleForTot", false},
    {11, "Fattura fornitore", "FattureForTeste", "KFattForT", "FattureForRighe", "KFattForR", "FattureForTot", false},
    {12, "Ordine fornitore", "OrdiniForTeste", "KOrdiniForT", "OrdiniForRighe", "KOrdiniForR", "OrdiniForTot", false},
    {13, "Autofattura", "FattureAutTeste", "KFattAutT", "FattureAutRighe", "KFattAutR", "FattureAutTot", false},
    {14, "Richiesta di offerta", "OfferteForTeste", "KOfferteForT", "OfferteForRighe", "KOfferteForR", "OfferteForTot",
     false},
    {20, "DDT terzista", "CLVBolleTeste", "KBolleTT", "CLVBolleRighe", "KBolleTR", "CLVBolleTot", false},
    {21, "Fattura terzista", "CLVFattureTeste", "KFattureTT", "CLVFattureRighe", "KFattureTR", "CLVFattureTot", false},
    {22, "Ordine terzista", "CLVOrdiniTeste", "KOrdTT", "CLVOrdiniRighe", "KOrdTR", "CLVOrdiniTot", false},
    {101, "Parcella", "PAParcelleTeste", "KParcellaT", "PAParcelleRighe", "KParcellaR", "PAParcelleTot", true},
}};

// The pointer refers to the constant table and must not be freed. Code 13 gives the "Autofattura"
// entry, while code 3 gives null, which callers must test for.
const TTipoDocTotali* TrovaTipoDocTotali(int FlTipoDocumento) {
  for (const auto& t : kTipiDocTotali)
    if (t.FlTipoDocumento == FlTipoDocumento) return &t;
  return nullptr;
}
