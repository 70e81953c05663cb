#pragma once
// The work tables of the document editors' detail lines (local work
// database), by document type: the table, the row key column of the row
// and of the line (KRigoDoc), the row's quantity column and the word the
// messages use for the row.
#include "erp/base/CodiciDocumento.h"

#include <QString>

struct TabellaDettaglioDoc {
  QString tabella;       // empty: a type without detail lines
  QString chiaveRigo;    // the row's key column
  QString quantitaRigo;  // the row's quantity column
  QString parola;        // "rigo" or "componente"
};

inline TabellaDettaglioDoc TabellaDettaglio(int tipo) {
  auto t = [](const char* a, const char* b, const char* c, const char* d = "rigo") {
    return TabellaDettaglioDoc{QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c),
                               QString::fromLatin1(d)};
  };
  switch (tipo) {
    case tipodoc::kBollaCliente: return t("t_BolleCliDet", "KBolleCliR", "Quantita");
    case tipodoc::kFatturaCliente: return t("t_FattCliDet", "KFattCliR", "Quantita");
    case tipodoc::kOrdineCliente: return t("t_OrdCliDet", "KOrdiniCliR", "QuantitaOrd");
    case tipodoc::kPackingList: return t("t_PackingDetLot", "KPackingR", "Quantita");
    case tipodoc::kOffertaCliente: return t("t_OffCliDet", "KOfferteCliR", "QuantitaOrd");
    case tipodoc::kPrevisioneProduzione: return t("t_ProduzRighe_Dett", "KPrevR", "QuantitaPrev");
    case tipodoc::kVenditaDettaglio: return t("t_VenditeDDet", "KVenditaDettR", "Quantita");
    case tipodoc::kBollaFornitore: return t("t_BolleForDet", "KBolleForR", "Quantita");
    case tipodoc::kFatturaFornitore: return t("t_FattForDet", "KFattForR", "Quantita");
    case tipodoc::kOrdineFornitore: return t("t_OrdForDet", "KOrdiniForR", "QuantitaOrd");
    case tipodoc::kAutofattura: return t("t_FattAutDet", "KFattAutR", "Quantita");
    case tipodoc::kOffertaFornitore: return t("t_OffForDet", "KOfferteForR", "QuantitaOrd");
    case tipodoc::kRichiestaAcquisto: return t("t_RDADet", "KRDAR", "QuantitaOrd");
    case tipodoc::kPrelievo: return t("t_LPRPrelieviRDett", "KPrelieviR", "Quantita");
    case tipodoc::kBollaContoLavoro: return t("t_CLVBolleDet", "KBolleTR", "Quantita");
    case tipodoc::kFatturaContoLavoro: return t("t_CLVFattDet", "KFattureTR", "Quantita");
    case tipodoc::kOrdineContoLavoro: return t("t_CLVOrdDet", "KOrdTR", "QuantitaOrd");
    case tipodoc::kRientroContoLavoro: return t("t_CLVMovRieDet", "KMovRieD", "Quantita");
    case tipodoc::kComponentiOrdineContoLavoro: return t("t_CLVOrdiniDDet", "KOrdTD", "Quantita", "componente");
    case tipodoc::kComponentiPrevisione: return t("t_ProduzRigheDett_Dett", "KPrevD", "Quantita", "componente");
    case tipodoc::kMovimentoMagazzino: return t("t_MovMagDet", "KMovmag", "Quantita");
    case tipodoc::kOrdineFornitoreDaClienti: return t("t_OrdForDaCliDet", "Contatore", "QuantitaOrd");
    case tipodoc::kOffertaFornitoreDaGenerare: return t("T_OffForDetGen", "KRigoFor", "QuantitaOrd");
    case tipodoc::kMovimentoMagazzinoContoLavoro: return t("t_CLVMovMagDet", "KMagTR", "Quantita");
    default: return {};
  }
}
