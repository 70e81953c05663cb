#pragma once
// The work tables of the document editors' detail lines (local work
// database), by document type: the table, the row key column of the row
// and of the line (KRigoDoc), the row's quantity column and the word the
// messages use for the row.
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
    case 0: return t("t_BolleCliDet", "KBolleCliR", "Quantita");
    case 1: return t("t_FattCliDet", "KFattCliR", "Quantita");
    case 2: return t("t_OrdCliDet", "KOrdiniCliR", "QuantitaOrd");
    case 3: return t("t_PackingDetLot", "KPackingR", "Quantita");
    case 4: return t("t_OffCliDet", "KOfferteCliR", "QuantitaOrd");
    case 5: return t("t_ProduzRighe_Dett", "KPrevR", "QuantitaPrev");
    case 6: return t("t_VenditeDDet", "KVenditaDettR", "Quantita");
    case 10: return t("t_BolleForDet", "KBolleForR", "Quantita");
    case 11: return t("t_FattForDet", "KFattForR", "Quantita");
    case 12: return t("t_OrdForDet", "KOrdiniForR", "QuantitaOrd");
    case 13: return t("t_FattAutDet", "KFattAutR", "Quantita");
    case 14: return t("t_OffForDet", "KOfferteForR", "QuantitaOrd");
    case 15: return t("t_RDADet", "KRDAR", "QuantitaOrd");
    case 16: return t("t_LPRPrelieviRDett", "KPrelieviR", "Quantita");
    case 20: return t("t_CLVBolleDet", "KBolleTR", "Quantita");
    case 21: return t("t_CLVFattDet", "KFattureTR", "Quantita");
    case 22: return t("t_CLVOrdDet", "KOrdTR", "QuantitaOrd");
    case 23: return t("t_CLVMovRieDet", "KMovRieD", "Quantita");
    case 97: return t("t_CLVOrdiniDDet", "KOrdTD", "Quantita", "componente");
    case 98: return t("t_ProduzRigheDett_Dett", "KPrevD", "Quantita", "componente");
    case 99: return t("t_MovMagDet", "KMovmag", "Quantita");
    case 112: return t("t_OrdForDaCliDet", "Contatore", "QuantitaOrd");
    case 114: return t("T_OffForDetGen", "KRigoFor", "QuantitaOrd");
    case 199: return t("t_CLVMovMagDet", "KMagTR", "Quantita");
    default: return {};
  }
}
