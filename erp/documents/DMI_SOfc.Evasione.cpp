// TDMISOfc: customer offers following the orders, delivery notes and
// invoices made from them: the fulfilled quantities and value of a row, the
// detail quantities, the head's state and the offer's acceptance.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/FulfilmentSupport.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using documenthelpers::Informa;

// The states of the offer's rows that orders, delivery notes or invoices
// fulfil (packing lists do not count), fee and contribution rows left out (qAppo).
const char kSqlStatiRigheOfferta[] =
    "SELECT R.FlStato FROM OfferteCliRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 4 AND C.IdCausale = '' ) WHERE R.KOfferteCliT = :KOfferta AND R.TipoRigo <> :TipoRigoRAE "
    "AND R.TipoRigo <> :TipoRigoCONAI AND R.TipoRigo <> :TipoRigoCONAI_SA AND ( C.FlEsportaBol = 1 OR "
    "C.FlEsportaFat = 1 OR C.FlEsportaOrd = 1 )";

// Head and row keys and the quantity of the three fulfilling kinds; none for others.
struct ChiaviEvasioneOfferta {
  const char *testa, *rigo, *quantita;
};
ChiaviEvasioneOfferta ChiaviOffertaPerTipo(int TipoDoc) {
  switch (TipoDoc) {
    case 0: return {"KBolleCliT", "KBolleCliR", "Quantita"};
    case 1: return {"KFattCliT", "KFattCliR", "Quantita"};
    case 2: return {"KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd"};
    default: return {nullptr, nullptr, nullptr};
  }
}

}  // namespace

bool TDMISOfc::AggiornaRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOffR, long double QtaOld,
                                   long double QtaSaldoOld) {
  return EsitoRegola(Informa, [&] {
    const ChiaviEvasioneOfferta k = ChiaviOffertaPerTipo(TipoDoc);
    // Another kind fulfils nothing: the row is only re-evaluated.
    const long double q = k.quantita ? NumeroCampoObbligatorio(DsDocR, k.quantita) : 0;
    if (!DsOffR->Locate(QStringLiteral("KOfferteCliR"), InteroCampo(DsDocR, QStringLiteral("KOffertaR")))) return false;
    evasione::Modifica(DsOffR);
    if (evasione::ChiudiRigoDescrittivo(4, DsOffR, DsDocR, TipoOp)) return true;
    const TKFormati& f = FormatiApplicazione();
    const int decQ = f.GetDecimali(fnQuantita);
    long double spedita = NumeroCampoObbligatorio(DsOffR, "QuantitaSpe");
    long double saldata = NumeroCampoObbligatorio(DsOffR, "QuantitaSal");
    evasione::MuoviQuantita(TipoOp, DsDocR, q, QtaOld, QtaSaldoOld, spedita, saldata);
    const long double offerta = NumeroCampoObbligatorio(DsOffR, "QuantitaOrd");
    evasione::ScriviEvasoAQuantita(4, DsOffR, "KOfferteCliR", ArrotondaValore(decQ, offerta - spedita - saldata),
                                   spedita, saldata, offerta, false);
    return true;
  });
}

bool TDMISOfc::AggiornaStatoTestaOfferta(int KOffT, TDataSet* DsOffT, bool FlDocOrigine) {
  return EsitoRegola(Informa, [&] {
    if (!FlDocOrigine && !DsOffT->Locate(QStringLiteral("KOfferteCliT"), KOffT)) return false;
    QVariantMap p = evasione::TipiRigoEsclusi();
    p.insert(QStringLiteral("KOfferta"), InteroCampo(DsOffT, QStringLiteral("KOfferteCliT")));
    // Unlike an order, rows in state 3 do not make the offer partly fulfilled.
    const int stato = evasione::StatoTesta(
        evasione::ContaStati(AllRows(Database(), QString::fromLatin1(kSqlStatiRigheOfferta), p)), false);
    if (stato != InteroCampo(DsOffT, QStringLiteral("FlStato"))) {
      if (!FlDocOrigine) evasione::Modifica(DsOffT);
      DsOffT->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
      if (stato == 1 && InteroCampo(DsOffT, QStringLiteral("FlAccettazione")) != 1) {
        const TDatiUtenteCorrente utente = DatiUtenteCorrente();
        DsOffT->FieldByName(QStringLiteral("FlAccettazione"))->SetAsInteger(1);
        DsOffT->FieldByName(QStringLiteral("DataAccettazione"))->SetAsDateTime(QDateTime(utente.Data, QTime()));
        DsOffT->FieldByName(QStringLiteral("IdOpeAccettazione"))->SetAsInteger(utente.IdUtente);
      }
      if (!FlDocOrigine) DsOffT->Post();
    }
    if (!DMISBas) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
    // The engine has shown its warning: the caller rolls the offer back.
    if (!DMISBas->AggiornaTotDocDaEvadere(4, DsOffT)) return false;
    if (!FlDocOrigine && DMIBase) DMIBase->VMProtoRegDettMulti(4, 1, DsOffT);
    return true;
  });
}

bool TDMISOfc::AggiornaDettaglioRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                            TDataSet* DsTDet) {
  const ChiaviEvasioneOfferta k = ChiaviOffertaPerTipo(TipoDoc);
  return evasione::AggiornaDettagliEvasi(
      TRSDettQtaDoc, DsTDet, InteroCampo(DsDocR, k.testa), InteroCampo(DsDocR, k.rigo), DsOrdR, "KOfferteCliR",
      InteroCampo(DsDocR, "KOffertaR"), 4, [&](int decQ) {
        TRSDettQtaDoc->Edit();
        if (TipoOp != 0 && TipoOp != 1) return;
        const long double segno = TipoOp == 0 ? 1 : -1;
        evasione::Somma(TRSDettQtaDoc, "QuantitaSpe", segno * NumeroCampoObbligatorio(DsTDet, "Quantita"), decQ);
        evasione::Somma(TRSDettQtaDoc, "QuantitaSal", segno * NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo"), decQ);
        TRSDettQtaDoc->Post();
      });
}
