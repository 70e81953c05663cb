// TDMISOrf: supplier orders following the delivery notes, invoices and
// orders that fulfil them: quantities, fulfilled amounts, fee rows, row and
// head states, details, and the suspension of orders by commercial users.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SOrf.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::Config;
using procedurehelpers::Informa;

namespace {

// The states of the order's rows that take part in fulfilment (qAppo).
const char kSqlStatiRigheOrdine[] =
    "SELECT R.FlStato FROM OrdiniForRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 12 AND C.IdCausale = '' ) WHERE R.KOrdiniForT = :KOrdine AND R.TipoRigo <> :TipoRigoRAE "
    "AND R.TipoRigo <> :TipoRigoCONAI AND R.TipoRigo <> :TipoRigoCONAI_SA AND ( C.FlEsportaOrd = 1 OR "
    "C.FlEsportaBol = 1 OR C.FlEsportaFat = 1 )";

// Head and row keys and the order-row reference of a fulfilling row by kind.
struct ChiaviDoc {
  // Field names in the fulfilling document's row, not in the supplier order's row.
  const char *testa, *rigo, *riferimento, *quantita;
};
// The codes are local to the supplier order operations: an order is 2 here, while the offer
// operations know it as 12. Orders also differ in the names of the reference and the quantity. An
// unknown type gives null names, which AggiornaRigoOrdineFor replaces with KOrdineR and Quantita.
ChiaviDoc ChiaviPerTipo(int TipoDoc) {
  switch (TipoDoc) {
    case 0: return {"KBolleForT", "KBolleForR", "KOrdineR", "Quantita"};
    case 1: return {"KFattForT", "KFattForR", "KOrdineR", "Quantita"};
    case 2: return {"KOrdiniForT", "KOrdiniForR", "KOrdineRigo", "QuantitaOrd"};
    default: return {nullptr, nullptr, nullptr, nullptr};
  }
}

}  // namespace

// Finds the order row, lets descriptive rows end early, then follows one of two ways: by amount,
// where QuantitaSpe stays as it is, or by quantity. Both hand the residual to a helper that writes
// the row.
bool TDMISOrf::AggiornaRigoOrdineFor(int TipoOp, int TipoDoc, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsOrdR,
                                     long double QtaOld, long double QtaSaldoOld) {
  // A failure is reported; the edit goes with the caller's rollback.
  auto annulla = [&](const QString& testo) {
    IgnoraErrori([&] {
      // The error may come before the edit was opened or after the row was posted, so Cancel is
      // called only while a change is pending. IgnoraErrori keeps a failing Cancel from hiding the
      // message that follows.
      if (DsOrdR->State() == dsEdit || DsOrdR->State() == dsInsert) DsOrdR->Cancel();
    });
    Informa(testo);
  };
  return EsitoRegola(annulla, [&] {
    const ChiaviDoc k = ChiaviPerTipo(TipoDoc);
    const int riferimento = InteroCampo(DsDocR, k.riferimento ? k.riferimento : "KOrdineR");
    if (!DsOrdR->Locate(QStringLiteral("KOrdiniForR"), riferimento)) return false;
    evasione::Modifica(DsOrdR);
    // True means the helper has dealt with a descriptive row, which has no quantities or amounts
    // to move.
    if (evasione::ChiudiRigoDescrittivo(12, DsOrdR, DsDocR, TipoOp)) return true;
    const TKFormati& f = FormatiApplicazione();
    const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES);
    const long double ordinata = NumeroCampoObbligatorio(DsOrdR, "QuantitaOrd");
    const long double annullata = NumeroCampoObbligatorio(DsOrdR, "QuantitaAnn");
    long double spedita = NumeroCampoObbligatorio(DsOrdR, "QuantitaSpe");
    long double saldata = NumeroCampoObbligatorio(DsOrdR, "QuantitaSal");
    if (TipoEvasione != 0) {
      long double importo = NumeroCampoObbligatorio(DsOrdR, "ImportoSpedito");
      long double lordo = NumeroCampoObbligatorio(DsOrdR, "ImportoSpeditoL");
      if (TipoOp == 2) {
        importo = ArrotondaValore(decV, importo + NumeroCampoObbligatorio(DsDocR, "ImportoNN"));
        lordo = ArrotondaValore(decV, lordo + NumeroCampoObbligatorio(DsDocR, "ImportoLordo"));
        saldata = ArrotondaValore(decQ, saldata + NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo"));
      } else if (TipoOp == 3) {
        // Amounts have no old-value parameters: what is taken back is read from DsDocR, so that
        // row must still hold the amounts that were added. Only the QuantitaSal part comes from
        // QtaSaldoOld.
        importo = ArrotondaValore(decV, importo - NumeroCampoObbligatorio(DsDocR, "ImportoNN"));
        lordo = ArrotondaValore(decV, lordo - NumeroCampoObbligatorio(DsDocR, "ImportoLordo"));
        saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
      }
      // The residual stays a quantity even when fulfilment is by amount, and QuantitaSpe enters it
      // unmoved. For 10 ordered, 0 shipped, 2 cancelled and 3 in QuantitaSal it is 5, whatever the
      // amounts are.
      evasione::ScriviEvasoAValore(DsOrdR, ArrotondaValore(decQ, ordinata - spedita - annullata - saldata), saldata,
                                   importo, lordo);
      return true;
    }
    const long double quantita = NumeroCampoObbligatorio(DsDocR, k.quantita ? k.quantita : "Quantita");
    // Must come before the residual, which is worked out from spedita and saldata. Unlike on an
    // offer row, the cancelled quantity counts too: 10 ordered, 6 shipped, 1 cancelled and 0 in
    // QuantitaSal leave 3.
    evasione::MuoviQuantita(TipoOp, DsDocR, quantita, QtaOld, QtaSaldoOld, spedita, saldata);
    // The linked fee rows follow; a failure there makes the whole change
    // false, so the caller rolls the posted row back with it.
    evasione::ScriviEvasoAQuantita(12, DsOrdR, "KOrdiniForR",
                                   ArrotondaValore(decQ, ordinata - spedita - annullata - saldata), spedita, saldata,
                                   ordinata, true);
    return true;
  });
}

// Updates the head state first and then runs the steps that depend on it, whose result becomes the
// answer.
bool TDMISOrf::AggiornaStatoTestaOrdineFor(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine) {
  return EsitoRegola(Informa, [&] {
    if (!FlDocOrigine && !DsOrdT->Locate(QStringLiteral("KOrdiniForT"), KOrdT)) return false;
    // The key is read from the record, since KOrdT is used only for the search and is ignored when
    // FlDocOrigine is set.
    const int chiave = InteroCampo(DsOrdT, QStringLiteral("KOrdiniForT"));
    // The two statements share out the rows: the first reads the states of types exported to at
    // least one document, the second sets the state of types exported to none. Fee rows are left
    // out of both.
    evasione::AggiornaStatoTestaDaRighe(Database(), DsOrdT, chiave, QString::fromLatin1(kSqlStatiRigheOrdine),
                                        XSQLAggRigheNoEsp->CommandText(), FlDocOrigine);
    return evasione::AggiornaDopoStatoTestaOrdine(12, chiave, DsOrdT, FlDocOrigine,
                                                  QStringLiteral("Errore in aggiornamento movimenti ordinato"));
  });
}

// Leaves the pairing of details to the helper and supplies only the change to make on a pair. The
// callback works on the current records of TRSDettQtaDoc and DsTDet, so it must not move either of
// them.
bool TDMISOrf::AggiornaDettaglioRigoOrdineFor(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                              TDataSet* DsTDet) {
  const ChiaviDoc k = ChiaviPerTipo(TipoDoc);
  // Reported, not swallowed: a failed detail update is never taken for done.
  return evasione::AggiornaDettagliEvasi(
      TRSDettQtaDoc, DsTDet, InteroCampo(DsDocR, k.testa), InteroCampo(DsDocR, k.rigo), DsOrdR, "KOrdiniForR",
      InteroCampo(DsDocR, k.riferimento), 12,
      [&](int decQ) {
        // Detail codes are 0 to add and 1 to take back, not the 2 and 3 of AggiornaRigoOrdineFor.
        // Any other code returns before Edit and leaves the detail untouched.
        if (TipoOp != 0 && TipoOp != 1) return;
        TRSDettQtaDoc->Edit();
        const long double segno = TipoOp == 0 ? 1 : -1;
        evasione::Somma(TRSDettQtaDoc, "QuantitaSpe", segno * NumeroCampoObbligatorio(DsTDet, "Quantita"), decQ);
        evasione::Somma(TRSDettQtaDoc, "QuantitaSal", segno * NumeroCampoObbligatorio(DsTDet, "QuantitaSaldo"), decQ);
        TRSDettQtaDoc->Post();
      },
      Informa);
}

bool TDMISOrf::TestNessunUtenteComm() {
  XSQLTestAddetti->Close();
  // The statement object only lends its text; the count itself runs through Database().
  return IntOf(Database().ScalarValue(XSQLTestAddetti->CommandText())) == 0;
}

int TDMISOrf::CheckUtenteCommerciale(int AIdUtente, int AIdUtenteOrd, long double& ImportoMin) {
  // Set before anything is read, so a user with no row in OrdiniForAddetti gives limit 0 and no
  // approval instead of leaving the caller's old value.
  ImportoMin = 0;
  int approvazione = 0;
  if (const auto r = FirstRow(Database(), XSQLCheckUtente->CommandText(), {{QStringLiteral("IdUtente"), AIdUtente}})) {
    approvazione = r->Int(QStringLiteral("FlApprovazione"));
    ImportoMin = r->Amount(QStringLiteral("ImportoMin"));
  }
  // For an order without a user, or the user's own, the FlApprovazione flag decides.
  if (AIdUtenteOrd == 0 || AIdUtenteOrd == AIdUtente) return approvazione;
  // For somebody else's order only the responsibility counts, and only one level of it. If user 7
  // is responsible for user 12, an order of 12 gives 1; an order of 15 gives 0 even when 7 has
  // FlApprovazione set.
  for (const SqlRow& r : AllRows(Database(), XSQLCercaUtenti->CommandText(), {{QStringLiteral("Utente"), AIdUtente}}))
    if (r.Int(QStringLiteral("IdUtente")) == AIdUtenteOrd) return 1;
  return 0;
}

// The order of the tests matters: with no commercial users nothing is suspended, and a user who
// may not approve suspends the order whatever its total. The limit is looked at only after that.
int TDMISOrf::SetSospensioneOrdine(int AIdUtenteOrd, long double ATotDoccumento) {
  if (TestNessunUtenteComm()) return 0;
  long double minimo = 0;
  if (CheckUtenteCommerciale(DatiUtenteCorrente().IdUtente, AIdUtenteOrd, minimo) == 0) return 1;
  // A limit of zero means no limit, not that every amount is too high.
  if (ConfrontaValori(6, minimo, 0) == 0) return 0;
  // Only a total above the limit suspends. With two decimals and a limit of 1000, a total of
  // 1000.00 gives 0 and 1000.01 gives 1.
  return ConfrontaValori(FormatiApplicazione().GetDecimali(fnValoreIT), ATotDoccumento, minimo) > 0 ? 1 : 0;
}

// Call it after the save has written the totals. Without a totals row the total stays 0, yet the
// order can still be suspended because the user may not approve it.
void TDMISOrf::AggiornaSospensioneSalvataggio(TDataSet* ADSTestaOrd) {
  const int chiave = InteroCampo(ADSTestaOrd, QStringLiteral("KOrdiniForT"));
  // The totals row as just written by the save: read afresh (a lookup may
  // answer the row it read moments before, the order's total of the last save).
  long double totale = 0;
  if (const auto r = FirstRow(Database(),
                              QStringLiteral("SELECT Controvalore1 FROM OrdiniForTot WHERE KOrdiniForT = :K AND "
                                             "TipoRecord = 'TDC' AND Progressivo = 1"),
                              {{QStringLiteral("K"), chiave}}))
    totale = r->Amount(QStringLiteral("Controvalore1"));
  if (SetSospensioneOrdine(InteroCampo(ADSTestaOrd, QStringLiteral("IdOperatore")), totale) != 1) return;
  evasione::Modifica(ADSTestaOrd);
  ADSTestaOrd->FieldByName(QStringLiteral("FlSospeso"))->SetAsInteger(1);
  // The approver is reset together with the date, so an approval given before this save does not
  // remain on a suspended order.
  ADSTestaOrd->FieldByName(QStringLiteral("IdOpeApprovazione"))->SetAsInteger(0);
  // No approval date: empty, not a zero date.
  ADSTestaOrd->FieldByName(QStringLiteral("DataApprovazione"))->Clear();
  ADSTestaOrd->Post();
  const auto* sorf = Config().GetSORF01();
  // Takes all rows of the order out of the ordered quantities by clearing FlOrdinato, only when
  // FlOrdiniSospesi is on and FlOrdinatoSospesi is off.
  if (sorf->FlOrdiniSospesi() && !sorf->FlOrdinatoSospesi())
    Database().ExecSQL(XSQLAggiornaOrdinato->CommandText(), {{QStringLiteral("KOrdineT"), chiave}});
}
