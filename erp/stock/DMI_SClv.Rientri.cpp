// Returns from subcontractors valued at their order: invoicing state, return
// state of orders, returned values of order rows, the value of return rows
// and the VAT and document totals of a return.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/StockHelpers.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;
using stockhelpers::InModifica;
using stockhelpers::Parametro;
using stockhelpers::Scrivi;
using stockhelpers::ScriviValore;

// A column that the dataset does not have counts as null, so callers need no separate check for
// it.
bool Nullo(TDataSet* ds, const char* nome) {
  const TXField* f = ds->FindField(QLatin1StringView(nome));
  return !f || f->IsNull();
}

// Closes a statement on every way out.
struct Chiusura {
  TXSQLDataSet* q;
  ~Chiusura() {
    // A destructor is noexcept by default, so an error leaving it would end the program.
    // IgnoraErrori keeps a failing Close from doing that, also while another exception is
    // unwinding.
    IgnoraErrori([&] {
      if (q->Active()) q->Close();
    });
  }
};

}  // namespace

// Sums Numero in two groups, FlGenFattura 0 and any other value. The result is 2 when the first
// group is empty, which includes a return without rows, 1 when both groups have a count and 0 when
// only the first has one. Sums of 3 and 2 give 1.
int TDMISClv::CheckRientroFatturato(int KMovRieT) {
  TXSQLDataSet* q = Prepara(XSQLLeggiRieFatt);
  Parametro(q, "KMovRieT", KMovRieT);
  Chiusura c{q};
  q->Open();
  int daFatturare = 0, altre = 0;
  // The conditional yields the variable itself, so the row's Numero is added to whichever of the
  // two counters is chosen.
  for (; !q->Eof(); q->Next()) (InteroCampo(q, "FlGenFattura") == 0 ? daFatturare : altre) += InteroCampo(q, "Numero");
  if (daFatturare == 0) return 2;
  return altre > 0 ? 1 : 0;
}

// With AInModDocumento the caller must already have ADsOrdT on the right order and open for
// editing: the method then neither searches, edits nor posts, and AKOrdT plays no part. Otherwise
// it finds the order by AKOrdT and posts the change itself.
void TDMISClv::AggiornaStatoRieTestaOT(int AKOrdT, TDataSet* ADsOrdT, bool AInModDocumento) {
  if (!AInModDocumento && !ADsOrdT->Locate(QStringLiteral("KOrdTT"), AKOrdT))
    throw XException(QStringLiteral("Errore in lettura testa ordine <%1>").arg(AKOrdT));
  TXSQLDataSet* q = Prepara(XSQLAggStatoRieOrdine);
  Parametro(q, "KOrdTT", InteroCampo(ADsOrdT, "KOrdTT"));
  int stato = 0;
  {
    // The inner block closes the query before the order is written. If it gives no row, the state
    // stays 0.
    Chiusura c{q};
    q->Open();
    if (!q->Eof()) stato = InteroCampo(q, "FlStatoRie");
  }
  // An unchanged state is not written, which spares the order a needless edit and post.
  if (stato != InteroCampo(ADsOrdT, "FlStatoRie")) {
    if (!AInModDocumento) InModifica(ADsOrdT);
    Scrivi(ADsOrdT, "FlStatoRie", stato);
    if (!AInModDocumento) ADsOrdT->Post();
  }
  const auto& regola = RegoleDocumentiCLV().AggiornaTotDocDaEvadere;
  if (!regola) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
  // The rule runs even when the state did not change, and after the write, so it sees the new
  // FlStatoRie in the row.
  regola(22, ADsOrdT);
}

void TDMISClv::CalcolaValoriRientratoRigoOT(TDataSet* ADsRigo) {
  long double importo = 0, controvalore = 0;
  const int stato = InteroCampo(ADsRigo, "FlStatoRie");
  const long double ordinata = NumeroCampo(ADsRigo, "QuantitaOrd");
  if (stato == 2) {
    importo = NumeroCampo(ADsRigo, "ImportoNN");
    controvalore = NumeroCampo(ADsRigo, "ControValoreNN");
  } else if (stato == 1 && ConfrontaValori(Dec(fnQuantita), ordinata, 0) != 0) {
    const long double rapporto =
        (NumeroCampo(ADsRigo, "QuantitaRie") + NumeroCampo(ADsRigo, "QuantitaRieSal")) / ordinata;
    importo = ArrotondaValore(Dec(fnValoreES), NumeroCampo(ADsRigo, "ImportoNN") * rapporto);
    controvalore = ArrotondaValore(Dec(fnValoreIT), NumeroCampo(ADsRigo, "ControValoreNN") * rapporto);
  }
  InModifica(ADsRigo);
  ScriviValore(ADsRigo, "ImportoRientrato", importo);
  ScriviValore(ADsRigo, "ControvRientrato", controvalore);
}

void TDMISClv::CalcolaValoriRigoRientro(TDataSet* ADsRigo) {
  // Both values are zeroed first, so each early return below leaves a row worth 0 and not one with
  // its old amounts.
  InModifica(ADsRigo);
  ScriviValore(ADsRigo, "ImportoNN", 0);
  ScriviValore(ADsRigo, "ControvaloreNN", 0);
  const int kOrdTR = InteroCampo(ADsRigo, "KOrdTR");
  if (kOrdTR <= 0 || InteroCampo(ADsRigo, "FlAggOrdine") != 1) return;
  TXSQLDataSet* q = Prepara(XSQLCalcImportiRientro);
  Parametro(q, "KOrdTR", kOrdTR);
  Chiusura c{q};
  q->Open();
  if (q->Eof()) return;
  // The valuation mixes two sources: quantity, date and product come from the return row, while
  // price, discounts, currency and exchange rate come from the order.
  TKRigoDoc r;
  r.Quantita = NumeroCampo(ADsRigo, "Quantita");
  r.Prezzo = NumeroCampo(q, "Prezzo");
  r.Sconto1R = NumeroCampo(q, "Sconto1R");
  r.Sconto2R = NumeroCampo(q, "Sconto2R");
  r.Sconto3R = NumeroCampo(q, "Sconto3R");
  r.Sconto4R = NumeroCampo(q, "Sconto4R");
  r.Sconto5R = NumeroCampo(q, "Sconto5R");
  r.Sconto1T = NumeroCampo(q, "Sconto1T");
  r.Sconto2T = NumeroCampo(q, "Sconto2T");
  r.Sconto3T = NumeroCampo(q, "Sconto3T");
  r.Sconto4T = NumeroCampo(q, "Sconto4T");
  r.Sconto5T = NumeroCampo(q, "Sconto5T");
  r.ScontoPag = NumeroCampo(q, "ScontoPagamento");
  r.IdDivisa = TestoCampo(q, "IdDivisa");
  r.Cambio = NumeroCampo(q, "Cambio");
  r.Data = FieldDay(ADsRigo, QStringLiteral("DataMovimento"));
  r.FlTipoDocumento = 23;
  r.KTesta = -1;
  r.KRigo = -1;
  r.IdProdotto = TestoCampo(ADsRigo, "IdProdotto");
  r.DecPrezzo = -1;
  r.DecValore = -1;
  r.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
  const bool forfait = InteroCampo(q, "FlPrezzoForf") == 1;
  // The return row has no detail quantities of its own to value.
  XContestoValoriRigo ctx;
  ctx.db = &Database();
  // The same data is valued twice, and only the third argument differs: 3 for ImportoNN, 6 for
  // ControvaloreNN.
  ScriviValore(ADsRigo, "ImportoNN", CalcolaValoreRigoDoc(ctx, r, 3, forfait, QString(), false, false, false, false));
  ScriviValore(ADsRigo, "ControvaloreNN",
               CalcolaValoreRigoDoc(ctx, r, 6, forfait, QString(), false, false, false, false));
}

void TDMISClv::EliminaTotaliRientro(int AKMovRieT, bool AFlDaEvadere) {
  TXSQLDataSet* q = Prepara(XSQLEliminaTotaliRientro);
  Parametro(q, "KMovRieT", AKMovRieT);
  Parametro(q, "FlDaEvadere", AFlDaEvadere ? 1 : 0);
  q->ExecSQL();
}

// Removes the earlier totals, sums the query rows and appends two records. One row of 100 with a
// tax of 22 gives a TII record with 100 and 22, and a TDC record with 122 and 0.
void TDMISClv::CalcolaTotaliRientro(TDataSet* ATRSTotali, int AKMovRieT, bool AFlDaEvadere) {
  EliminaTotaliRientro(AKMovRieT, AFlDaEvadere);
  TXSQLDataSet* q = Prepara(XSQLCalcolaTotaliRientro);
  Parametro(q, "KMovRieT", AKMovRieT);
  Parametro(q, "FlDaEvadere", AFlDaEvadere ? 1 : 0);
  const int decIT = Dec(fnValoreIT);
  long double imponibile = 0, iva = 0, controvalore = 0, ivaControvalore = 0;
  {
    Chiusura c{q};
    q->Open();
    for (; !q->Eof(); q->Next()) {
      const long double importo = NumeroCampo(q, "Importo");
      // A currency without its decimals takes those of the local currency.
      const int decimali = Nullo(q, "DecValore") ? decIT : InteroCampo(q, "DecValore");
      // An order without an exchange rate is in the accounting currency.
      long double cambio = NumeroCampo(q, "Cambio");
      // The comparison uses 6 decimals, so a negative rate, or one as small as 0.0000001, also
      // becomes 1.
      if (ConfrontaValori(6, cambio, 0) <= 0) cambio = 1;
      long double imposta = 0;
      CalcolaPercentuale(imposta, decimali, NumeroCampo(q, "Aliquota"), importo);
      imponibile += importo;
      iva += imposta;
      controvalore += NumeroCampo(q, "Controvalore");
      // Only the tax is converted here, since the query already supplies the converted amount.
      // Each row is rounded before it is added, so the total is a sum of rounded values.
      ivaControvalore += ArrotondaValore(decIT, imposta * cambio);
    }
  }
  // Both kinds of totals use the same KMovRieT and TipoRecord values, and this number tells their
  // records apart.
  const int progressivo = AFlDaEvadere ? 101 : 1;
  auto riga = [&](const char* tipo, long double importo1, long double importo2, long double cv1, long double cv2) {
    ATRSTotali->Append();
    Scrivi(ATRSTotali, "KMovRieT", AKMovRieT);
    Scrivi(ATRSTotali, "TipoRecord", QString::fromLatin1(tipo));
    Scrivi(ATRSTotali, "Progressivo", progressivo);
    ScriviValore(ATRSTotali, "Importo1", importo1);
    ScriviValore(ATRSTotali, "Importo2", importo2);
    ScriviValore(ATRSTotali, "Controvalore1", cv1);
    ScriviValore(ATRSTotali, "Controvalore2", cv2);
    ATRSTotali->Post();
  };
  if (!ATRSTotali->Active()) ATRSTotali->Open();
  riga("TII", imponibile, iva, controvalore, ivaControvalore);
  riga("TDC", imponibile + iva, 0, controvalore + ivaControvalore, 0);
}
