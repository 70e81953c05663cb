// TDMISVen: delivery notes following their invoicing: the invoiced and
// balance quantities of a row and its state, the detail quantities, the
// head's state and its residual totals.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/documents/FulfilmentSupport.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

// The states of a delivery note's rows that take part in invoicing, fee and
// contribution rows left out (qAppo).
const char kSqlStatiRigheDDT[] =
    "SELECT R.FlStato FROM BolleCliRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 0 AND C.IdCausale = '' ) WHERE R.KBolleCliT = :KDdt AND R.TipoRigo <> :TipoRigoRAE AND "
    "R.TipoRigo <> :TipoRigoCONAI AND R.TipoRigo <> :TipoRigoCONAI_SA AND C.FlEsportaBol = 1";
// The rows whose type takes part in no fulfilment follow the head (XSQLAggRigheNoEsp).
const char kSqlAggRigheBollaNoEsp[] =
    "UPDATE BolleCliRighe SET FlStato = :NewStato WHERE KBolleCliT = :KDdt AND TipoRigo <> :TipoRigoRAE AND "
    "TipoRigo <> :TipoRigoCONAI AND TipoRigo <> :TipoRigoCONAI_SA AND TipoRigo IN ( SELECT C.TipoRigo FROM "
    "TipiRigoCfg C WHERE C.FlTipoDocumento = 0 AND C.IdCausale = '' AND C.FlEsportaBol = 0 AND C.FlEsportaOrd = 0 "
    "AND C.FlEsportaFat = 0 AND C.FlEsportaPak = 0 )";

}  // namespace

// Moves the invoiced and balance quantities of the delivery row named by KBollaR of the invoicing
// row, derives its state again and hands the result to the linked rows. Returns false when that
// row is not in DsDdtR. The Locate also positions DsDdtR, and the later reads and writes on it
// rely on that position.
bool TDMISVen::AggiornaRigoDDT(int TipoOp, TDataSet* DsDocR, TDataSet* DsDdtR, long double QtaOld,
                               long double QtaSaldoOld) {
  return EsitoRegola(
      [this](const QString& testo) { Avviso(testo); },
      [&] {
        const int kRigo = InteroCampo(DsDocR, QStringLiteral("KBollaR"));
        if (!DsDdtR->Locate(QStringLiteral("KBolleCliR"), kRigo)) return false;
        evasione::Modifica(DsDdtR);
        // A descriptive row closes with the invoicing row that closes it.
        if (evasione::ChiudiRigoDescrittivo(0, DsDdtR, DsDocR, TipoOp)) return true;
        const TKFormati& f = FormatiApplicazione();
        const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
        long double evasa = NumeroCampoObbligatorio(DsDdtR, "QuantitaEva");
        long double saldata = NumeroCampoObbligatorio(DsDdtR, "QuantitaSal");
        // Only operation 2 needs the current quantity of the invoicing row, so the others pass 0.
        // evasa and saldata go in with the stored values and come out moved; the row itself
        // changes only with the writes below.
        evasione::MuoviQuantita(TipoOp, DsDocR, TipoOp == 2 ? NumeroCampoObbligatorio(DsDocR, "Quantita") : 0, QtaOld,
                                QtaSaldoOld, evasa, saldata);
        const long double quantita = NumeroCampoObbligatorio(DsDdtR, "Quantita");
        // The remainder is rounded to the quantity decimals first, because a tiny binary residue
        // would otherwise keep a finished row open. Of 10 delivered, 4 invoiced and 6 closed as
        // balance leave 0; without the balance they leave 6.
        const int stato = evasione::StatoDaResiduo(ArrotondaValore(decQ, quantita - evasa - saldata), evasa);
        evasione::Scrivi(DsDdtR, "QuantitaEva", evasa);
        evasione::Scrivi(DsDdtR, "QuantitaSal", saldata);
        DsDdtR->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
        DsDdtR->Post();

        // What has been invoiced of the row's value: passed on, not written on the row.
        long double valore =
            evasione::ValoreEvaso(stato, NumeroCampoObbligatorio(DsDdtR, "ImportoNN"), evasa, saldata, quantita, decV);
        long double controvalore = evasione::ValoreEvaso(stato, NumeroCampoObbligatorio(DsDdtR, "ControValoreNN"),
                                                         evasa, saldata, quantita, decL);
        // The quantity passed on depends on the state. For a row of 10 with 4 invoiced, state 1
        // passes 4, state 0 passes 0 with both amounts zeroed, and state 2 passes the full 10 even
        // if 6 of them were closed as balance.
        long double qtaSpe = quantita;
        if (stato == 0) {
          qtaSpe = valore = controvalore = 0;
        } else if (stato == 1) {
          qtaSpe = evasa;
        }
        evasione::AggiornaRigheCollegate(0, InteroCampo(DsDdtR, QStringLiteral("KBolleCliR")), stato, qtaSpe, valore,
                                         controvalore, saldata);
        return true;
      });
}

bool TDMISVen::AggiornaDettaglioRigoDDT(int TipoOp, TDataSet* DsDdtR, TDataSet* DsDocR, TDataSet* DsTDet) {
  // Keys read from the invoicing row: integers, not text.
  return evasione::AggiornaDettagliEvasi(
      TRSDettQtaDoc, DsTDet, InteroCampo(DsDocR, "KBolleCliT"), InteroCampo(DsDocR, "KBolleCliR"), DsDdtR, "KBolleCliR",
      InteroCampo(DsDocR, "KBollaR"), 0, [&](int decQ) {
        TRSDettQtaDoc->Edit();
        // Operation 0 adds the detail, 1 takes it back, and other operations post the row with a
        // change of zero: a detail of 5 is passed as 5, -5 or 0. One sign serves both quantities,
        // so they move together.
        const long double segno = TipoOp == 0 ? 1 : TipoOp == 1 ? -1 : 0;
        evasione::Somma(TRSDettQtaDoc, "QuantitaSpe", segno * NumeroCampoObbligatorio(DsTDet, "Quantita"), decQ);
        evasione::Somma(TRSDettQtaDoc, "QuantitaSal", segno * NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo"), decQ);
        TRSDettQtaDoc->Post();
      });
}

// Derives the head's state from its rows, writes it only if it changed, and has the residual
// totals recalculated in either case. With FlDocOrigine the current row of DsDdtT is used, KDdtT
// is ignored, and neither Modifica nor Post is called here, so the caller must already have the
// dataset open for writing.
bool TDMISVen::AggiornaStatoTestaDDT(int KDdtT, TDataSet* DsDdtT, bool FlDocOrigine) {
  return EsitoRegola([this](const QString& testo) { Avviso(testo); },
                     [&] {
                       if (!FlDocOrigine && !DsDdtT->Locate(QStringLiteral("KBolleCliT"), KDdtT)) return false;
                       const int chiave = InteroCampo(DsDdtT, QStringLiteral("KBolleCliT"));
                       QVariantMap p = evasione::TipiRigoEsclusi();
                       p.insert(QStringLiteral("KDdt"), chiave);
                       // Indexed by row state; a state outside 0 to 2 is not counted and has no
                       // effect on the head.
                       int conta[3] = {0, 0, 0};
                       for (const SqlRow& r : AllRows(Database(), QString::fromLatin1(kSqlStatiRigheDDT), p)) {
                         const int s = r.Int(QStringLiteral("FlStato"));
                         if (s >= 0 && s <= 2) ++conta[s];
                       }
                       int stato = 1;
                       // The empty case must come first: with no counted rows the next test would
                       // hold too and close the head. Counts of 0, 0, 5 give state 2, counts of 5,
                       // 0, 0 give 0, and 3, 0, 2 give 1, as does a single row in state 1.
                       if (conta[0] + conta[1] + conta[2] == 0)
                         stato = 0;
                       else if (conta[0] + conta[1] == 0)
                         stato = 2;
                       else if (conta[1] + conta[2] == 0)
                         stato = 0;
                       if (stato != InteroCampo(DsDdtT, QStringLiteral("FlStato"))) {
                         if (!FlDocOrigine) evasione::Modifica(DsDdtT);
                         DsDdtT->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
                         if (!FlDocOrigine) DsDdtT->Post();
                         // These rows do not get state 1 here: a partly invoiced head leaves them
                         // at 0, and they close only together with the head.
                         p.insert(QStringLiteral("NewStato"), stato == 2 ? 2 : 0);
                         Database().ExecSQL(QString::fromLatin1(kSqlAggRigheBollaNoEsp), p);
                       }
                       if (!DMISBas)
                         throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
                       // The engine has shown its warning: the caller rolls the document back.
                       if (!DMISBas->AggiornaTotDocDaEvadere(0, DsDdtT)) return false;
                       if (!FlDocOrigine && DMIBase) DMIBase->VMProtoRegDettMulti(0, 1, DsDdtT);
                       return true;
                     });
}
