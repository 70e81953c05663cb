// TDMISBas: the contribution charged on the documents of the customers
// flagged for it, and its explanatory invoice text.
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

// Puts the rows back on their record, also when an exception passes.
class RitornaAlRecord {
 public:
  // The record number is taken at construction, so the guard must be created before the first
  // move, and the dataset must outlive it.
  explicit RitornaAlRecord(TDataSet* ds) : ds_(ds), recNo_(ds->RecNo()) {}
  ~RitornaAlRecord() {
    // Back on the record on the way out (a destructor may not throw).
    IgnoraErrori([&] {
      // With no current record or a dataset closed in the meantime there is no place to go back
      // to.
      if (recNo_ > 0 && ds_->Active()) ds_->SetRecNo(recNo_);
    });
  }

 private:
  TDataSet* ds_;
  int recNo_;
};

// The print text of a code in a language, empty when missing.
QString TestoStampa(int codice, int lingua) {
  // A missing module or lookup gives the same empty text as a missing code, so callers have one
  // case to handle.
  if (!DMIBase || !DMIBase->lkTestiStampe) return {};
  TDataSet* testi = DMIBase->lkTestiStampe;
  if (!testi->Active()) testi->Open();
  if (!testi->Locate(QStringLiteral("CodStampa;IdLingua"), QVariantList{codice, lingua})) return {};
  return TestoCampo(testi, QStringLiteral("NoteTesta"));
}

}  // namespace

// Works in one of two ways: a percentage of the document total, or the sum of the contributions
// set on the articles. The second scans ADsRighe and puts it back on its record.
long double TDMISBas::CalcolaValoreContributo(TDataSet* ADsRighe, long double ACambio, int ANumDec,
                                              long double APercContributo, long double ATotDocumento) {
  // Both percentage and total must be other than zero: 2 percent of 1500.00 gives 30.00. The rate
  // is not applied here; it serves only the sum by article.
  if (ConfrontaValori(6, APercContributo, 0) != 0 && ConfrontaValori(ANumDec, ATotDocumento, 0) != 0)
    return ArrotondaValore(ANumDec, ATotDocumento * APercContributo / 100);
  long double somma = 0;
  {
    RitornaAlRecord ritorno(ADsRighe);
    for (ADsRighe->First(); !ADsRighe->Eof(); ADsRighe->Next()) {
      const QString prodotto = TestoCampo(ADsRighe, QStringLiteral("IdProdotto"));
      if (prodotto.isEmpty()) continue;
      // The condition on ImportoContributo drops articles without a contribution in the query, so
      // no result covers both those and unknown codes.
      const auto a = FirstRow(Database(),
                              QStringLiteral("SELECT ImportoContributo, FlContributoForf FROM Articoli "
                                             "WHERE IdProdotto = :Prodotto AND ImportoContributo <> 0"),
                              {{QStringLiteral("Prodotto"), TextParam(prodotto)}});
      if (!a) continue;
      const long double importo = a->Amount(QStringLiteral("ImportoContributo"));
      // A flat contribution counts once per row whatever the quantity. Otherwise it is multiplied
      // by the quantity in base units: 0.50 on 3 boxes with a factor of 12 gives 18.00.
      if (a->Int(QStringLiteral("FlContributoForf")) == 1)
        somma += importo;
      else
        somma += importo * (NumeroCampoObbligatorio(ADsRighe, QStringLiteral("Quantita")) *
                            NumeroCampoObbligatorio(ADsRighe, QStringLiteral("FattConvProd")));
    }
  }
  // The sum is rounded before the rate divides it, so 18.00 at a rate of 1.2 gives 15.00. A rate
  // of 0 would divide by zero, so the sum is returned as it is.
  somma = ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), somma);
  if (ConfrontaValori(6, ACambio, 0) != 0) return ArrotondaValore(ANumDec, somma / ACambio);
  return somma;
}

// Collects the distinct texts of the invoice's articles in order of their code, one per line. An
// invoice whose contribution is zero yields no codes at all.
QString TDMISBas::CalcolaTestoContributo(int AKFatturaT, int ALingua) {
  const auto codici = AllRows(Database(),
                              QStringLiteral("SELECT DISTINCT A.IdTestoContributo FROM FattureCliRighe R "
                                             "INNER JOIN FattureCliTeste T ON T.KFattCliT = R.KFattCliT "
                                             "INNER JOIN Articoli A ON A.IdProdotto = R.IdProdotto "
                                             "WHERE R.KFattCliT = :KFattura AND T.ValoreContributo <> 0 "
                                             "ORDER BY A.IdTestoContributo"),
                              {{QStringLiteral("KFattura"), AKFatturaT}});
  QStringList testi;
  for (const auto& c : codici) {
    const int codice = c.Int(QStringLiteral("IdTestoContributo"));
    // Code 0 stands for an article without a text of its own.
    if (codice == 0) continue;
    const QString testo = TestoStampa(codice, ALingua);
    if (!testo.isEmpty()) testi << testo;
  }
  // Text 50 is the general one, used when no article supplies a text in this language.
  if (testi.isEmpty()) return TestoStampa(50, ALingua);
  return testi.join(QStringLiteral("\r\n"));
}

// Recalculates the contribution on the header for a customer flagged for it. The header is left in
// edit, so posting it is up to the caller.
void TDMISBas::AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe) {
  if (ADsTesta->State() != dsEdit && ADsTesta->State() != dsInsert) ADsTesta->Edit();
  // Zero is written first, so each early exit below leaves a customer without the flag, or one not
  // found, with no contribution.
  ADsTesta->FieldByName(QStringLiteral("ValoreContributo"))->SetAsFloat(0);
  TDataSet* clienti = DMIBase ? DMIBase->lkClienti : nullptr;
  if (!clienti) return;
  if (!clienti->Active()) clienti->Open();
  if (!clienti->Locate(QStringLiteral("IdConto"), TestoCampo(ADsTesta, QStringLiteral("IdCliente"))) ||
      InteroCampo(clienti, QStringLiteral("FlApplicaContributo")) != 1)
    return;
  // The accounting currency's decimals hold unless the document's currency differs and is found in
  // the lookup, which then supplies its own.
  int decimali = FormatiApplicazione().GetDecimali(fnValoreIT);
  const QString divisa = TestoCampo(ADsTesta, QStringLiteral("IdDivisa"));
  if (divisa != GetDivisaConto(0) && DMIBase->lkDivise) {
    TDataSet* divise = DMIBase->lkDivise;
    if (!divise->Active()) divise->Open();
    if (divise->Locate(QStringLiteral("IdDivisa"), divisa)) decimali = InteroCampo(divise, QStringLiteral("DecValore"));
  }
  // Percentage and total are passed as 0, which forces the sum by article.
  ADsTesta->FieldByName(QStringLiteral("ValoreContributo"))
      ->SetAsFloat(CalcolaValoreContributo(ADsRighe, NumeroCampoObbligatorio(ADsTesta, QStringLiteral("Cambio")),
                                           decimali, 0, 0));
}

// Compares the recalculated contribution with the one on the header and overwrites a value already
// there only with the user's consent.
void TDMISBas::AssegnaValoreContributoDocumenti(const TParAssContributoDoc& AParAssContributoDoc) {
  TDataSet* testa = AParAssContributoDoc.DsTesta;
  const TKFormati& formati =
      AParAssContributoDoc.FormatiCampo ? *AParAssContributoDoc.FormatiCampo : FormatiApplicazione();
  // Opens the header for editing only at the moment of writing, so the paths that change nothing
  // leave its state alone.
  auto scrivi = [&](long double v) {
    if (testa->State() != dsEdit && testa->State() != dsInsert) testa->Edit();
    testa->FieldByName(QStringLiteral("ValoreContributo"))->SetAsFloat(v);
  };
  // A document without the flag has its contribution reset to zero without a question.
  if (InteroCampo(testa, QStringLiteral("_FlApplicaContributo")) == 0) {
    scrivi(0);
    return;
  }
  const int dec = formati.GetDecimali(fnValoreES);
  const long double valore =
      CalcolaValoreContributo(AParAssContributoDoc.DsRighe, NumeroCampoObbligatorio(testa, QStringLiteral("Cambio")),
                              dec, NumeroCampoObbligatorio(testa, QStringLiteral("PercContributo")),
                              NumeroCampoObbligatorio(AParAssContributoDoc.DsTotali, QStringLiteral("TotDocumento")));
  const long double presente = NumeroCampoObbligatorio(testa, QStringLiteral("ValoreContributo"));
  // Values equal at the document's decimals end here, without a question or an edit.
  if (ConfrontaValori(dec, valore, presente) == 0) return;
  // A new document with no contribution yet has nothing to lose, so the value goes in without
  // asking.
  if (ConfrontaValori(dec, presente, 0) == 0 && testa->State() == dsInsert) {
    scrivi(valore);
    return;
  }
  // On any other document a difference is raised only if its data were changed; merely opening one
  // does not bring up the question.
  if (!AParAssContributoDoc.FlDatiModificati) return;
  const QString testo =
      QStringLiteral(
          "Il contributo calcolato risulta di <%1>, \nil valore attualmente presente è di "
          "<%2>.\nAggiorno il contributo con il valore ricalcolato ?")
          .arg(formati.FormattaDisplay(fnValoreES, valore), formati.FormattaDisplay(fnValoreES, presente));
  if (MostraMessaggio(testo, mtConfirmation, {mbYes, mbNo}, 1) == mrYes) scrivi(valore);
}
