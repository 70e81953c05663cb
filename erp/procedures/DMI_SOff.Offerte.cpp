// TDMISOff: supplier offers (quotation requests, type 14) following the
// supplier orders made from them: ordered quantities and amounts of a row,
// the detail quantities and the head's state.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SOff.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Informa;

namespace {}  // namespace

// Finds the offer row, moves QuantitaSpe and QuantitaSal, takes the residual from them, then
// writes amounts and state before the Post. A TipoOp other than 2 or 3 moves neither quantity, but
// the state is still worked out again from the stored figures.
bool TDMISOff::AggiornaRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOffR, long double QtaOld,
                                   long double QtaSaldoOld) {
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaModifica(DsOffR);
        Informa(testo);
      },
      [&] {
        const long double ordinata = TipoDoc == 12 ? NumeroCampoObbligatorio(DsDocR, "QuantitaOrd") : 0;
        // A missing offer row answers false without a message. The search comes before Modifica,
        // so no edit is left open on DsOffR in that case.
        if (!DsOffR->Locate(QStringLiteral("KOfferteForR"), InteroCampo(DsDocR, "KOffertaR"))) return false;
        evasione::Modifica(DsOffR);
        auto stato = [&](int s) { DsOffR->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s); };
        const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(14, QString(), InteroCampo(DsOffR, QStringLiteral("TipoRigo")));
        // Rows of class 2 carry no quantity to follow, so their state comes straight from the
        // order row: 2 when its FlSaldoRigo is 1, else 0. Taking the order row back (TipoOp 3)
        // returns the state to 0 whatever the flag says.
        if (tipo && tipo->FlClasseRigo == 2) {
          stato(TipoOp != 3 && InteroCampo(DsDocR, "FlSaldoRigo") == 1 ? 2 : 0);
          DsOffR->Post();
          return true;
        }
        const TKFormati& f = FormatiApplicazione();
        const int decQ = f.GetDecimali(fnQuantita);
        long double spedita = NumeroCampoObbligatorio(DsOffR, "QuantitaSpe");
        long double saldata = NumeroCampoObbligatorio(DsOffR, "QuantitaSal");
        if (TipoOp == 2) {
          spedita = ArrotondaValore(decQ, spedita + ordinata);
          saldata = ArrotondaValore(decQ, saldata + NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo"));
        } else if (TipoOp == 3) {
          // The amounts taken back come from the parameters, not from DsDocR, whose current row
          // may already hold other quantities than those once added.
          spedita = ArrotondaValore(decQ, spedita - QtaOld);
          saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
        }
        const long double offerta = NumeroCampoObbligatorio(DsOffR, "QuantitaOrd");
        // The residual is rounded before the state is chosen, so that a tiny remainder of the
        // arithmetic does not count as quantity still open. With 10 offered, 4 already in
        // QuantitaSpe and an order row of 3 with QuantitaSaldo 1, TipoOp 2 gives 7 and 1, leaving
        // 10 - 7 - 1 = 2.
        const int s = evasione::StatoDaResiduo(ArrotondaValore(decQ, offerta - spedita - saldata), spedita);
        evasione::Scrivi(DsOffR, "QuantitaSpe", spedita);
        evasione::Scrivi(DsOffR, "QuantitaSal", saldata);
        evasione::ScriviEvaso(DsOffR, s, spedita, saldata, offerta, false);
        stato(s);
        DsOffR->Post();
        return true;
      });
}

// With FlDocOrigine the head is the caller's own current record: KOffT is not used, and opening
// the edit, posting and cancelling stay with the caller. Without it the method finds the head by
// KOffT and does its own edit and post.
bool TDMISOff::AggiornaStatoTestaOfferta(int KOffT, TDataSet* DsOffT, bool FlDocOrigine) {
  return EsitoRegola(
      [&](const QString& testo) {
        // Cancelling is limited to an edit begun here; on the caller's record it would throw away
        // the caller's other changes.
        if (!FlDocOrigine) IgnoraErrori([&] { DsOffT->Cancel(); });
        Informa(testo);
      },
      [&] {
        if (!FlDocOrigine && !DsOffT->Locate(QStringLiteral("KOfferteForT"), KOffT)) return false;
        // The head rule of the purchase requests.
        const QList<SqlRow> righe = AllRows(
            Database(),
            QStringLiteral(
                "SELECT R.FlStato FROM OfferteForRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
                "C.FlTipoDocumento = 14 AND C.IdCausale = '' ) WHERE R.KOfferteForT = :KOfferta AND R.FlDefinito "
                "IN ( 0, 1, 2 ) AND C.FlEsportaOrd = 1"),
            {{QStringLiteral("KOfferta"), InteroCampo(DsOffT, QStringLiteral("KOfferteForT"))}});
        const int stato = evasione::StatoTesta(evasione::ContaStati(righe), false);
        // The head is written only when the state really changes, which spares an edit and a post
        // when the rows give the same answer as before.
        if (stato != InteroCampo(DsOffT, QStringLiteral("FlStato"))) {
          if (!FlDocOrigine) evasione::Modifica(DsOffT);
          DsOffT->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
          if (!FlDocOrigine) DsOffT->Post();
        }
        // Runs even when the state stayed the same, and after the Post, so that it works from the
        // head as stored.
        if (!FlDocOrigine && DMIBase) DMIBase->VMProtoRegDettMulti(14, 1, DsOffT);
        return true;
      });
}

// Goes through the order row's details and moves the offer detail that each one names in
// KDettDocEva. TipoOp has other codes here than in AggiornaRigoOfferta: 0 adds and 1 takes back.
// With no details the loop does not run and the answer is true, even if the offer row does not
// exist.
bool TDMISOff::AggiornaDettaglioRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                            TDataSet* DsTDet) {
  return EsitoRegola(
      [&](const QString& testo) {
        // Reported, not swallowed: a failed detail update is never taken for done.
        IgnoraErrori([&] { TRSDettQtaDoc->Cancel(); });
        MostraMessaggio(testo, mtWarning, {mbOK});
      },
      [&] {
        RiapriDataSet(TRSDettQtaDoc);
        const bool ordine = TipoDoc == 12;
        const int riferimento = InteroCampo(DsDocR, "KOffertaR");
        const evasione::FiltroDettagli filtro(DsTDet, ordine ? InteroCampo(DsDocR, "KOrdiniForT") : 0,
                                              ordine ? InteroCampo(DsDocR, "KOrdiniForR") : 0);
        const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
        for (DsTDet->First(); !DsTDet->Eof(); DsTDet->Next()) {
          if (!DsOrdR->Locate(QStringLiteral("KOfferteForR"), riferimento)) return false;
          // The type is read only after a successful Locate, from the record just found. A detail
          // that fulfils nothing, or fulfils a document of another type, is passed over and does
          // not make the update fail.
          if (!TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), InteroCampo(DsTDet, QStringLiteral("KDettDocEva"))) ||
              InteroCampo(TRSDettQtaDoc, QStringLiteral("FlTipoDocumento")) != 14)
            continue;
          if (TipoOp != 0 && TipoOp != 1) continue;
          TRSDettQtaDoc->Edit();
          // One sign serves both directions: a detail with Quantita 5 and QuantitaSaldo 1 moves
          // the two fields by +5 and +1 for TipoOp 0, and by -5 and -1 for TipoOp 1.
          const long double segno = TipoOp == 0 ? 1 : -1;
          auto somma = [&](const char* campo, long double v) {
            evasione::Scrivi(TRSDettQtaDoc, campo,
                             ArrotondaValore(decQ, NumeroCampoObbligatorio(TRSDettQtaDoc, campo) + v));
          };
          somma("QuantitaSpe", segno * NumeroCampoObbligatorio(DsTDet, "Quantita"));
          somma("QuantitaSal", segno * NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo"));
          TRSDettQtaDoc->Post();
        }
        return true;
      });
}
