// TDMISPar: fee-note rows and heads following the documents issued from them.
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SPar.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Informa;

namespace {

// Picks the rows that count towards the state of a fee note. Rows of class 2 take part only when
// at least one of the three export flags is set, and the inner join drops a row whose type has no
// matching entry in TipiRigoCfg.
const char kSqlStatiRighe[] =
    "SELECT R.FlStato FROM PAParcelleRighe R INNER JOIN TipiRigoCfg C ON ( R.TipoRigo = C.TipoRigo AND "
    "C.FlTipoDocumento = 101 AND C.IdCausale = '' ) WHERE R.KParcellaT = :KParcellaT AND ( C.FlClasseRigo <> 2 OR "
    "( C.FlClasseRigo = 2 AND ( C.FlEsportaBol = 1 OR C.FlEsportaFat = 1 OR C.FlEsportaPak = 1 ) ) )";

}  // namespace

// Finds the fee-note row, then takes one of three paths: class 2 rows get a state alone, rows
// followed by amount add up Prezzo, rows followed by quantity add up Quantita. The state is worked
// out again from the new totals, not stepped on from the old one.
bool TDMISPar::AggiornaRigoParcella(int TipoOp, int /*TipoDoc*/, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsParcR,
                                    long double QtaOld, long double QtaSaldoOld) {
  return EsitoRegola(
      [&](const QString& testo) {
        // The caller's dataset keeps the row as it was, not half changed.
        AnnullaModifica(DsParcR);
        Informa(testo);
      },
      [&] {
        // The lookup comes before the edit, so a document row without its fee-note row returns
        // false with nothing changed.
        if (!DsParcR->Locate(QStringLiteral("KParcellaR"), InteroCampo(DsDocR, QStringLiteral("KParcellaR"))))
          return false;
        evasione::Modifica(DsParcR);
        auto stato = [&](int s) { DsParcR->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(s); };
        const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(101, QString(), InteroCampo(DsParcR, QStringLiteral("TipoRigo")));
        if (tipo && tipo->FlClasseRigo == 2) {
          // A class 2 row has no partial state: it is 2 when the document row closes it and is not
          // being removed, otherwise 0. Its quantities and amounts stay untouched.
          stato(TipoOp != 3 && InteroCampo(DsDocR, QStringLiteral("FlSaldoRigo")) == 1 ? 2 : 0);
          DsParcR->Post();
          return true;
        }
        const TKFormati& f = FormatiApplicazione();
        const int decQ = f.GetDecimali(fnQuantita), decV = f.GetDecimali(fnValoreES), decL = f.GetDecimali(fnValoreIT);
        const long double ordinata = NumeroCampoObbligatorio(DsParcR, "QuantitaOrd");
        const long double annullata = NumeroCampoObbligatorio(DsParcR, "QuantitaAnn");
        const long double importoNN = NumeroCampoObbligatorio(DsParcR, "ImportoNN");
        const long double controvaloreNN = NumeroCampoObbligatorio(DsParcR, "ControvaloreNN");
        long double spedita = NumeroCampoObbligatorio(DsParcR, "QuantitaSpe");
        long double saldata = NumeroCampoObbligatorio(DsParcR, "QuantitaSal");
        if (TipoEvasione != 0) {
          long double importo = NumeroCampoObbligatorio(DsParcR, "ImportoSpedito");
          if (TipoOp == 2) {
            importo += NumeroCampoObbligatorio(DsDocR, "Prezzo");
            saldata += NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo");
          } else if (TipoOp == 3) {
            importo -= NumeroCampoObbligatorio(DsDocR, "Prezzo");
            saldata -= QtaSaldoOld;
          }
          // Here QuantitaSpe is only read, so the remainder shrinks through the balance. With 10
          // ordered, 2 cancelled and 8 balanced it is 0 and the row gets state 2, whatever the
          // amount.
          const long double residuo = ordinata - spedita - annullata - saldata;
          stato(residuo <= 0 ? 2 : importo <= 0 ? 0 : 1);
          evasione::Scrivi(DsParcR, "ImportoSpedito", importo);
          evasione::Scrivi(DsParcR, "QuantitaSal", saldata);
          // The countervalue follows the share of the amount: 25 out of 100 on a countervalue of
          // 200 gives 50. An amount of zero would divide by zero, so it gives 0.
          evasione::Scrivi(DsParcR, "ControvSpedito",
                           importoNN != 0 ? ArrotondaValore(decL, controvaloreNN * importo / importoNN) : 0);
          DsParcR->Post();
          return true;
        }
        if (TipoOp == 2) {
          spedita += NumeroCampoObbligatorio(DsDocR, "Quantita");
          saldata += NumeroCampoObbligatorio(DsDocR, "QuantitaSaldo");
        } else if (TipoOp == 3) {
          // A removal subtracts the quantities handed in by the caller, not those now on the
          // document row.
          spedita -= QtaOld;
          saldata -= QtaSaldoOld;
        }
        const long double residuo = ordinata - spedita - annullata - saldata;
        int s = 2;
        // Both tests compare at the decimals of quantities, so a tiny binary remainder does not
        // keep a row open. With 10 ordered, 4 delivered and 1 cancelled, 5 remain and the state is
        // 1.
        if (ConfrontaValori(decQ, residuo, 0) > 0) s = ConfrontaValori(decQ, spedita, 0) > 0 ? 1 : 0;
        long double importo = importoNN, controvalore = controvaloreNN;
        if (s != 2) {
          // An order of no quantity is delivered only by its balance (state 2).
          if (ordinata == 0) throw XException(QStringLiteral("Quantità ordinata nulla sul rigo della parcella"));
          // Only an open row takes a share: 4 of 10 on an amount of 100 gives 40. A row in state 2
          // keeps the full amounts set above.
          importo = ArrotondaValore(decV, importoNN * spedita / ordinata);
          controvalore = ArrotondaValore(decL, controvaloreNN * spedita / ordinata);
        }
        evasione::Scrivi(DsParcR, "QuantitaSpe", spedita);
        evasione::Scrivi(DsParcR, "QuantitaSal", saldata);
        evasione::Scrivi(DsParcR, "ImportoSpedito", importo);
        evasione::Scrivi(DsParcR, "ControvSpedito", controvalore);
        stato(s);
        DsParcR->Post();
        return true;
      });
}

bool TDMISPar::AggiornaStatoTestaParcella(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine) {
  return EsitoRegola(
      [&](const QString& testo) {
        if (!FlDocOrigine) AnnullaModifica(DsOrdT);
        Informa(testo);
      },
      [&] {
        // With FlDocOrigine the caller already stands on the head, so KOrdT is not used and the
        // key is read from the current record.
        if (!FlDocOrigine && !DsOrdT->Locate(QStringLiteral("KParcellaT"), KOrdT)) return false;
        const QList<SqlRow> righe =
            AllRows(Database(), QString::fromLatin1(kSqlStatiRighe),
                    {{QStringLiteral("KParcellaT"), InteroCampo(DsOrdT, QStringLiteral("KParcellaT"))}});
        const int stato = evasione::StatoTesta(evasione::ContaStati(righe), false);
        // Nothing is written when the state is the same, which spares the head a needless edit and
        // post.
        if (stato != InteroCampo(DsOrdT, QStringLiteral("FlStato"))) {
          if (!FlDocOrigine) evasione::Modifica(DsOrdT);
          DsOrdT->FieldByName(QStringLiteral("FlStato"))->SetAsInteger(stato);
          if (!FlDocOrigine) DsOrdT->Post();
        }
        return true;
      });
}
