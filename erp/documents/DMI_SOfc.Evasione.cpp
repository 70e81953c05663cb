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
using documenthelpers::IntSe;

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
  try {
    const ChiaviEvasioneOfferta k = ChiaviOffertaPerTipo(TipoDoc);
    // Another kind fulfils nothing: the row is only re-evaluated.
    const long double q = k.quantita ? evasione::Numero(DsDocR, k.quantita) : 0;
    if (!DsOffR->Locate(QStringLiteral("KOfferteCliR"), InteroCampo(DsDocR, QStringLiteral("KOffertaR")))) return false;
    evasione::Modifica(DsOffR);
    auto stato = [&](int s) { DsOffR->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s); };
    const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(4, QString(), InteroCampo(DsOffR, QStringLiteral("TipoRigo")));
    if (tipo && tipo->FlClasseRigo == 2) {
      stato(TipoOp != 3 && InteroCampo(DsDocR, QStringLiteral("FlSaldoRigo")) == 1 ? 2 : 0);
      DsOffR->Post();
      return true;
    }
    const TKFormati& f = FormatiApplicazione();
    const int decQ = f.GetDecimali(fnQuantita);
    long double spedita = evasione::Numero(DsOffR, "QuantitaSpe");
    long double saldata = evasione::Numero(DsOffR, "QuantitaSal");
    if (TipoOp == 2) {
      spedita = ArrotondaValore(decQ, spedita + q);
      saldata = ArrotondaValore(decQ, saldata + evasione::Numero(DsDocR, "QuantitaSaldo"));
    } else if (TipoOp == 3) {
      spedita = ArrotondaValore(decQ, spedita - QtaOld);
      saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
    }
    const long double offerta = evasione::Numero(DsOffR, "QuantitaOrd");
    const int s = evasione::StatoDaResiduo(ArrotondaValore(decQ, offerta - spedita - saldata), spedita);
    evasione::Scrivi(DsOffR, "QuantitaSpe", spedita);
    evasione::Scrivi(DsOffR, "QuantitaSal", saldata);
    const evasione::Evaso evaso = evasione::ScriviEvaso(DsOffR, s, spedita, saldata, offerta, false);
    stato(s);
    DsOffR->Post();
    evasione::SeguiRigoEvaso(4, InteroCampo(DsOffR, QStringLiteral("KOfferteCliR")), s, spedita, saldata, offerta, evaso);
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Informa(evasione::TestoEccezione(e));
  }
  return false;
}

bool TDMISOfc::AggiornaStatoTestaOfferta(int KOffT, TDataSet* DsOffT, bool FlDocOrigine) {
  try {
    if (!FlDocOrigine && !DsOffT->Locate(QStringLiteral("KOfferteCliT"), KOffT)) return false;
    QVariantMap p = evasione::TipiRigoEsclusi();
    p.insert(QStringLiteral("KOfferta"), InteroCampo(DsOffT, QStringLiteral("KOfferteCliT")));
    // Unlike an order, rows in state 3 do not make the offer partly fulfilled.
    const int stato =
        evasione::StatoTesta(evasione::ContaStati(AllRows(Database(), QString::fromLatin1(kSqlStatiRigheOfferta), p)), false);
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
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Informa(evasione::TestoEccezione(e));
  }
  return false;
}

bool TDMISOfc::AggiornaDettaglioRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                            TDataSet* DsTDet) {
  try {
    TRSDettQtaDoc->Cancel();
    TRSDettQtaDoc->Close();
    const ChiaviEvasioneOfferta k = ChiaviOffertaPerTipo(TipoDoc);
    const int riferimento = IntSe(DsDocR, "KOffertaR");
    const evasione::FiltroDettagli filtro(DsTDet, IntSe(DsDocR, k.testa), IntSe(DsDocR, k.rigo));
    const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
    for (DsTDet->First(); !DsTDet->Eof(); DsTDet->Next()) {
      if (!DsOrdR->Locate(QStringLiteral("KOfferteCliR"), riferimento)) return false;
      if (!TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), InteroCampo(DsTDet, QStringLiteral("KDettDocEva"))) ||
          InteroCampo(TRSDettQtaDoc, QStringLiteral("FlTipoDocumento")) != 4)
        continue;
      TRSDettQtaDoc->Edit();
      if (TipoOp != 0 && TipoOp != 1) continue;
      const long double segno = TipoOp == 0 ? 1 : -1;
      evasione::Scrivi(TRSDettQtaDoc, "QuantitaSpe",
                       ArrotondaValore(decQ, evasione::Numero(TRSDettQtaDoc, "QuantitaSpe") +
                                                 segno * evasione::Numero(DsTDet, "Quantita")));
      evasione::Scrivi(TRSDettQtaDoc, "QuantitaSal",
                       ArrotondaValore(decQ, evasione::Numero(TRSDettQtaDoc, "QuantitaSal") +
                                                 segno * evasione::Numero(DsTDet, "QuantitaSaldo")));
      TRSDettQtaDoc->Post();
    }
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    try {
      TRSDettQtaDoc->Cancel();
    } catch (...) {
    }
  }
  return false;
}
