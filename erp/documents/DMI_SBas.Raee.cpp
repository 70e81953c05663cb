// TDMISBas: the fee rows of products subject to the WEEE fee, built right
// after their product rows and linked to them in RAEDatiDoc.
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/BuiltRowsSupport.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/ProtocolRowLock.h"
#include "erp/documents/DocumentRowAmounts.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <cmath>

using namespace sqlrows;
using namespace builtrows;

namespace {

using documenthelpers::Config;
using documenthelpers::RegoleBbas;

// The aliases match the document row's field names, so the fee loop can copy most columns by name.
// A product whose FlGesRAE is 0 yields no rows even if fees are linked to it, and
// RAETestRigheNuove uses the same query as a yes/no test. The order by IdTassa fixes the sequence
// in which a product's fees take their row numbers.
const char kSqlTasse[] =
    "SELECT T.IdTassa AS DsCodProdotto, T.DsTassa AS Descrizione, T.ImpTassa AS Prezzo, T.IdIva, T.IdContoRicavoTp, "
    "T.IdContoRicavo, T.IdTipoRicavo, T.IdContoCostoTp, T.IdContoCosto, T.IdTipoCosto, AT.Quantita, "
    "A.FlGesRAE AS FlTipoCostituzione FROM RAEArticoliTasse AT INNER JOIN RAETasse T ON T.IdTassa = AT.IdTassa "
    "INNER JOIN Articoli A ON A.IdProdotto = AT.IdProdotto WHERE A.FlGesRAE <> 0 AND AT.IdProdotto = :IdProdotto "
    "ORDER BY AT.IdTassa";

// Returns null for a type without an entry here, or when DMIBase is missing. The caller then keeps
// its defaults: no reversal, prices without VAT and no accounts from the causal.
TXlkTable* LookupCausali(int tipo) {
  if (!DMIBase) return nullptr;
  switch (tipo) {
    case 0: return DMIBase->lkCausBolleCli;
    case 1: return DMIBase->lkCausFattCli;
    case 2: return DMIBase->lkCausOrdCli;
    case 4: return DMIBase->lkCausOffCli;
    case 6: return DMIBase->lkCausaliVendita;
    case 10: return DMIBase->lkCausBolleFor;
    case 11: return DMIBase->lkCausFattFor;
    case 12: return DMIBase->lkCausOrdFor;
    default: return nullptr;
  }
}

// The account of the header a document type's fees look at.
bool ContoDocumento(int tipo, TDataSet* testa, QString& tp, QString& conto) {
  // Customer types read the IdCliente pair; the remaining types read the IdFornitore pair. Both
  // outputs are filled even when the result is false, which happens for a type in neither group,
  // such as 13.
  if (tipo == 0 || tipo == 1 || tipo == 2 || tipo == 4 || tipo == 6) {
    tp = TestoCampo(testa, QStringLiteral("IdClienteTp"));
    conto = TestoCampo(testa, QStringLiteral("IdCliente"));
    return true;
  }
  tp = TestoCampo(testa, QStringLiteral("IdFornitoreTp"));
  conto = TestoCampo(testa, QStringLiteral("IdFornitore"));
  return tipo >= 10 && tipo <= 12;
}

// Opens the lookup on first use and moves its cursor to the account. A missing lookup, an account
// that is not found and any FlGesRae other than 1 all count as not subject.
bool AccountSoggettoRae(TDataSet* lookup, const QString& conto) {
  if (!lookup) return false;
  if (!lookup->Active()) lookup->Open();
  return lookup->Locate(QStringLiteral("IdConto"), conto) && InteroCampo(lookup, QStringLiteral("FlGesRae")) == 1;
}

}  // namespace

// Works in phases: drop the old fee rows, collect the taken numbers and the product rows, read the
// header's settings, then append one row per fee to tRigheApp and one link to cdsRAEDati. FlGenera
// true skips both the removal of old fees and the reopening of datasets. An error other than
// EAbort becomes a warning and a false result, and rows already posted by then are not taken back
// here.
bool TDMISBas::RAEGestioneTasse(bool FlGenera, int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc,
                                TDataSet* cdsRAEDati, TDataSet* tRigheApp, const TXControllaRigheDoc& fnControllaRighe,
                                const TXCalcolaImportiRigoDoc& fnCalcolaImportiRighe,
                                const TXCalcolaTotMerceDoc& fnCalcolaTotMerce,
                                const TDataSetNotifyEvent& EventoNewRecord) {
  bool esito = true;
  tRigheDoc->DisableControls();
  try {
    TabellaTipo t;
    // t carries the table, key and quantity names used for the rest of the method, so the type has
    // to be settled first. Types 13 and 21 are refused even if TabellaPerTipo knows them; the
    // exception ends in the handler below as a warning.
    if (!TabellaPerTipo(TipoDoc, t) || TipoDoc == 13 || TipoDoc == 21)
      throw XException(QStringLiteral("Tipo documento %1 non previsto per le tasse RAEE").arg(TipoDoc));
    const bool fornitore = TipoDoc > 9;
    const bool contropartite =
        fornitore ? Config().GetSACQ01()->FlGesContropart() : Config().GetSVEN01()->FlGesContropart();
    const auto* bbas08 = Config().GetBBAS08();
    const int tipoRigoRae = bbas08->TipoRigoRAE();
    tRigheDoc->First();
    // Reopened before the old fees are removed, so the removal works on the current rows. Type 6
    // is left out both here and at the final refresh of tRigheDoc.
    if (!FlGenera && TipoDoc != 6) RiapriDataSet(tRigheApp);

    // The old fee rows of a document being edited go: stored ones are
    // marked deleted, unsaved ones removed.
    if (!FlGenera) EliminaRigheCostruite(cdsRAEDati, QStringLiteral("KRigoRAE"), tRigheApp, t, TipoDoc);

    // The row numbers already taken.
    QSet<int> presi = NumeriRigoPresi(
        FlGenera, TipoDoc, t, tTestaDoc, tRigheDoc, tRigheApp,
        []() -> TXDatabase& { return RegoleBbas().DatabaseLocale(); }, Database());

    // The product rows, read before any fee row is appended (the two
    // datasets are often one).
    QList<RigoProdotto> prodotti;
    // Fee rows and rows with Stato 3 are passed over, so they produce no fees and their numbers
    // are not added here. A row without a product still reserves its number but is not added to
    // the list.
    for (tRigheDoc->First(); !tRigheDoc->Eof(); tRigheDoc->Next()) {
      if (InteroCampo(tRigheDoc, QStringLiteral("TipoRigo")) == tipoRigoRae) continue;
      if (tRigheDoc->FindField(QStringLiteral("Stato")) && InteroCampo(tRigheDoc, QStringLiteral("Stato")) == 3)
        continue;
      const RigoProdotto p = LeggiRigoProdotto(tRigheDoc, t);
      // The document's own rows are taken whatever the list was read from.
      presi.insert(p.numOrdine);
      if (!p.idProdotto.isEmpty()) prodotti << p;
    }

    // The header's side: account, causal, reversal, VAT-inclusive prices.
    QString contoTp, conto;
    // The return value is not needed: contoTp and conto are filled either way, and an empty conto
    // later just skips the counterpart search.
    ContoDocumento(TipoDoc, tTestaDoc, contoTp, conto);
    bool storno = false, ivaInclusa = false;
    QString contiCausale[4];
    // This order belongs to contiCausale and is used again when the values are written to the row.
    // It differs from the order of the counterpart fields further down, so the two lists cannot be
    // swapped or merged.
    const char* campiConto[4] = {"IdConto", "IdContoCCR", "IdCommessa", "IdVoceCR"};
    if (TXlkTable* causali = LookupCausali(TipoDoc)) {
      if (!causali->Active()) causali->Open();
      if (causali->Locate(QStringLiteral("IdCausale"), TestoCampo(tTestaDoc, QStringLiteral("IdCausale")))) {
        // Only the invoice types 1 and 11 can be credit notes. The flag comes from the causal's
        // document type and is passed to TrovaContropartita as the reversal argument.
        if ((TipoDoc == 1 || TipoDoc == 11) && DMIBase->XElencoTipiDocFatture())
          storno = DMIBase->XElencoTipiDocFatture()
                       ->GetTipoDocumento(InteroCampo(causali, QStringLiteral("FlTipoDocumento")))
                       .FlNotaCredito;
        // For type 12 the flag is not read, so its prices count as VAT-exclusive.
        if (TipoDoc != 12) ivaInclusa = InteroCampo(causali, QStringLiteral("FlScorporo")) == 1;
        // Other types keep the four values empty, and empty values are never written to the row.
        // Their accounts come from the fee itself or from ImpostaContiRigoDoc.
        if (TipoDoc == 0 || TipoDoc == 1 || TipoDoc == 6 || TipoDoc == 11)
          for (int i = 0; i < 4; ++i) contiCausale[i] = TestoCampo(causali, QString::fromLatin1(campiConto[i]));
      }
    }
    const QString divisa = TestoCampo(tTestaDoc, QStringLiteral("IdDivisa"));
    const DayNumber data = FieldDay(tTestaDoc, QStringLiteral("DataDocumento"));
    const long double cambio = NumeroCampo(tTestaDoc, QStringLiteral("Cambio"));
    const bool estera = IsDivisaEstera(divisa, data);
    const bool ivaSuTasse = bbas08->FlIvaSuTasse();
    int decPrezzo = 6;
    // The currency's price decimals matter only if the price will be converted or have VAT added
    // or removed. In other cases, or if the currency is not found, 6 stays in force.
    if (estera || ivaSuTasse != ivaInclusa) {
      TDataSet* divise = DMIBase ? DMIBase->lkDivise : nullptr;
      if (divise && !divise->Active()) divise->Open();
      if (divise && divise->Locate(QStringLiteral("IdDivisa"), divisa))
        decPrezzo = InteroCampo(divise, QStringLiteral("DecPrezzo"));
    }
    const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
    // The time part is dropped so that whole days are compared. A setting of 45000.75 becomes
    // 45000: a document of day 45000 is not earlier than it, one of day 44999 is.
    const DayNumber dataIntTasse = static_cast<DayNumber>(std::floor(bbas08->DataIntTasse()));
    const QString esenzione = TestoCampo(tTestaDoc, QStringLiteral("IdEsenzione"));
    const int chiaveTesta = InteroCampo(tTestaDoc, t.chiaveTesta);

    // Runs on the copied list and not on tRigheDoc, because appending to tRigheApp would move the
    // cursor and add rows to the loop when both are the same dataset.
    for (const RigoProdotto& p : prodotti) {
      const auto tasse = AllRows(Database(), QString::fromLatin1(kSqlTasse),
                                 {{QStringLiteral("IdProdotto"), TextParam(p.idProdotto)}});
      if (tasse.isEmpty()) continue;
      EventoNuovoRecord evento(tRigheApp, EventoNewRecord);
      for (const auto& tassa : tasse) {
        // Values set from here on depend on one another: price before amounts, accounts before the
        // fallback check, and the final number last.
        tRigheApp->Append();
        try {
          for (const char* c : {"DsCodProdotto", "Descrizione", "IdIva", "IdContoRicavoTp", "IdContoRicavo",
                                "IdTipoRicavo", "IdContoCostoTp", "IdContoCosto", "IdTipoCosto"})
            ScriviSeEsiste(tRigheApp, QString::fromLatin1(c), tassa.Text(QString::fromLatin1(c)));
          ScriviNumeroSeEsiste(tRigheApp, QStringLiteral("Prezzo"), tassa.Amount(QStringLiteral("Prezzo")));
          int costituzione = tassa.Int(QStringLiteral("FlTipoCostituzione"));
          // Before the start date, type 2 is written as 1; other values pass unchanged. With a
          // start day of 45000, a document of day 44999 gets 1 and one of day 45000 keeps 2.
          if (dataIntTasse > data && costituzione == 2) costituzione = 1;
          ScriviSeEsiste(tRigheApp, QStringLiteral("FlTipoCostituzione"), costituzione);
          QString iva = tassa.Text(QStringLiteral("IdIva"));
          // Only sales documents whose account type is CL go through this step, which can replace
          // the fee's VAT code according to customer, destination, OSS regime and date. The result
          // is held in iva and not written yet, since a header exemption may still override it.
          if (RegoleBbas().CheckIsDocumentoVendita(TipoDoc) &&
              TestoCampo(tTestaDoc, QStringLiteral("IdClienteTp")).compare(QLatin1String("CL"), Qt::CaseInsensitive) ==
                  0) {
            TParamAssegnaIdIvaClienteUE par;
            par.IdCliente = TestoCampo(tTestaDoc, QStringLiteral("IdCliente"));
            par.IdDestinazione = InteroCampo(tTestaDoc, QStringLiteral("IdDestinazione"));
            par.FlTipoRegimeOSS = RegoleBbas().GetTipoRegimeOSSDocumento(TipoDoc, tTestaDoc);
            par.DataDocumento = data;
            RegoleBbas().AssegnaIdIvaClientePrivatoUE(par, iva);
          }
          long double prezzo = tassa.Amount(QStringLiteral("Prezzo"));
          // A conversion that gives zero for a non-zero fee is ignored and the original price
          // kept. For example, a fee of 0.50 that converts to 0 stays 0.50, while a fee of 0 stays
          // 0.
          if (estera) {
            const long double convertito = ConvertiDaDivisaConto(divisa, decPrezzo, prezzo, cambio, data);
            if (ConfrontaValori(6, convertito, 0) != 0 || ConfrontaValori(6, prezzo, 0) == 0) prezzo = convertito;
          }
          // A provisional number, that of the product row, so the steps and callbacks below find
          // the field filled. The free number replaces it just before Post.
          tRigheApp->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(p.numOrdine);
          tRigheApp->FieldByName(QStringLiteral("TipoRigo"))->SetAsInteger(tipoRigoRae);
          AssegnaCompetenzaRigo(tRigheApp, tTestaDoc, TipoDoc, bbas08->FlCompDaProd(), p);
          // The product row's quantity is converted first and then multiplied by the fee's
          // quantity per unit. A converted quantity of 12 with 0.5 per unit gives 6, rounded to
          // the quantity decimals. Without DMIBMag the row's own quantity is used as it is.
          long double quantita = p.quantita;
          if (DMIBMag) DMIBMag->ConvQuantitaProdotto(p.idProdotto, p.idUm, p.fattConv, quantita, false);
          tRigheApp->FieldByName(t.quantita)
              ->SetAsFloat(ArrotondaValore(decQ, quantita * tassa.Amount(QStringLiteral("Quantita"))));
          ScriviSeEsiste(tRigheApp, QStringLiteral("IdMagazzino"), p.idMagazzino);
          // Comes after the customer's VAT step so that the header's exemption wins over both the
          // fee's code and the one chosen for the customer.
          if (!esenzione.isEmpty()) iva = AssegnaCodiceEsenzione(esenzione, QString(), tipoRigoRae, TipoDoc);
          tRigheApp->FieldByName(QStringLiteral("IdIva"))->SetAsString(iva);
          // Brings the fee price to the document's basis when the two differ. The rate is read
          // from the fee's own VAT code, not from the one just written to the row. If that code is
          // not found or its rate is zero, the price stays as it is.
          if (ivaSuTasse != ivaInclusa) {
            TDataSet* aliquote = DMIBase ? DMIBase->lkAliquoteIva : nullptr;
            long double aliquota = 0;
            if (aliquote && !aliquote->Active()) aliquote->Open();
            if (aliquote && aliquote->Locate(QStringLiteral("IdIva"), tassa.Text(QStringLiteral("IdIva"))))
              aliquota = NumeroCampo(aliquote, QStringLiteral("Aliquota"));
            if (ConfrontaValori(6, aliquota, 0) != 0) {
              // The document has VAT-inclusive prices and the fee does not, so tax is added: 10.00
              // at 22% becomes 12.20.
              if (ivaInclusa) {
                long double imposta = 0;
                CalcolaPercentuale(imposta, decPrezzo, prezzo, aliquota);
                prezzo += imposta;
              } else {
                // The opposite case, a fee with VAT in a document without: 12.20 at 22% is split
                // into 10.00 and 2.20, and only the 10.00 is kept.
                long double imponibile = 0, imposta = 0;
                ScorporoIva(decPrezzo, imponibile, imposta, prezzo, aliquota);
                prezzo = imponibile;
              }
            }
          }
          // Overwrites the raw price copied earlier. It has to come before the amounts are
          // calculated, because they are worked out from the row.
          tRigheApp->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(prezzo);
          if (fnCalcolaImportiRighe)
            fnCalcolaImportiRighe(tTestaDoc, tRigheApp, false);
          else
            CalcolaImportiRigoVariante(TVarianteImportiRigo::Raee, tTestaDoc, tRigheApp, TipoDoc, t.chiaveTesta,
                                       QString(), false);

          // Accounts.
          if (contropartite) {
            // With counterparts enabled the account type is SC, and the account is searched by the
            // row's cost or revenue type together with the header's account. Without either of
            // them the search is skipped and the fallback below can still act.
            ScriviSeEsiste(tRigheApp, QStringLiteral("IdContoTp"), QStringLiteral("SC"));
            const QString genere =
                TestoCampo(tRigheApp, fornitore ? QStringLiteral("IdTipoCosto") : QStringLiteral("IdTipoRicavo"));
            if (!genere.isEmpty() && !conto.isEmpty()) {
              QString c[4];
              RegoleBbas().TrovaContropartita(genere, contoTp, conto, p.idMagazzino, c[0], c[1], c[2], c[3],
                                              fornitore ? 1 : 0, storno);
              // Follows the order in which the four results were passed to TrovaContropartita:
              // cost-centre item before job, unlike campiConto. Empty results are skipped so they
              // do not wipe what the row already holds.
              const char* campi[4] = {"IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"};
              for (int i = 0; i < 4; ++i)
                if (!c[i].isEmpty()) ScriviSeEsiste(tRigheApp, QString::fromLatin1(campi[i]), c[i]);
            }
          } else {
            // The causal's values go in first and the fee's own account after them, so a fee with
            // an account overrides the causal's IdConto. The causal's other three values remain.
            for (int i = 0; i < 4; ++i)
              if (!contiCausale[i].isEmpty())
                ScriviSeEsiste(tRigheApp, QString::fromLatin1(campiConto[i]), contiCausale[i]);
            const QString contoTassa =
                tassa.Text(fornitore ? QStringLiteral("IdContoCosto") : QStringLiteral("IdContoRicavo"));
            if (!contoTassa.isEmpty()) {
              ScriviSeEsiste(
                  tRigheApp, QStringLiteral("IdContoTp"),
                  tassa.Text(fornitore ? QStringLiteral("IdContoCostoTp") : QStringLiteral("IdContoRicavoTp")));
              tRigheApp->FieldByName(QStringLiteral("IdConto"))->SetAsString(contoTassa);
            }
          }
          // Last resort, tried only when neither the counterpart search, the causal nor the fee
          // gave an account.
          if (TestoCampo(tRigheApp, QStringLiteral("IdConto")).isEmpty())
            ImpostaContiRigoDoc(TipoDoc, tTestaDoc, tRigheApp);
          if (fnControllaRighe) fnControllaRighe(tRigheApp, true, false);

          // Starts from the product's number so the fee lands near its product, avoiding the
          // numbers in presi. A negative result means no number was available: the exception
          // cancels this row and ends the whole build.
          const int numero = PrimoNumeroLibero(p.numOrdine, presi);
          if (numero < 0) throw XException(documentmsg::ErroreSalvataggioRigoRaee(p.idProdotto));
          tRigheApp->FieldByName(QStringLiteral("NumOrdine"))->SetAsInteger(numero);
          if (TipoDoc == 2 || TipoDoc == 4 || TipoDoc == 12) AssegnaSpedito(tRigheApp, p);
          tRigheApp->Post();
        } catch (...) {
          // An unfinished append would leave the dataset in insert state, so it is cancelled
          // before the error goes on to the outer handler.
          if (tRigheApp->State() == dsInsert || tRigheApp->State() == dsEdit) tRigheApp->Cancel();
          throw;
        }
        // The link is written only after the fee row has been posted, so a row that fails leaves
        // no link behind. KRigoDoc points to the product row and KRigoRAE to the fee row; a
        // product with two fees gets two links with the same KRigoDoc.
        cdsRAEDati->Append();
        cdsRAEDati->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(TipoDoc);
        cdsRAEDati->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(p.chiave);
        cdsRAEDati->FieldByName(QStringLiteral("KRigoRAE"))->SetAsInteger(InteroCampo(tRigheApp, t.chiaveRigo));
        cdsRAEDati->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(chiaveTesta);
        cdsRAEDati->Post();
      }
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    esito = false;
  }
  if (!FlGenera && TipoDoc != 6) {
    // A refresh of the rows shown: the outcome is already set.
    IgnoraErrori([&] { RiapriDataSet(tRigheDoc); });
  }
  while (tRigheDoc->ControlsDisabled()) tRigheDoc->EnableControls();
  // Also runs after a failure that was turned into a warning, so the totals follow whatever rows
  // are present.
  if (fnCalcolaTotMerce) fnCalcolaTotMerce();
  return esito;
}

// Replaces a row key in the links when it changes: the fee row's key if TipoAgg is true, otherwise
// the product row's. The scan does not stop at the first match, since several fees can share one
// product: with two fees on row 7, changing 7 to 150 updates both links.
bool TDMISBas::RAEAggiornaRiferimenti(TDataSet* cdsRAEDati, int OldRigo, int NewRigo, bool TipoAgg) {
  const QString campo = TipoAgg ? QStringLiteral("KRigoRAE") : QStringLiteral("KRigoDoc");
  // Handed to EsitoRegola as the failure action: it drops a link left half edited before showing
  // the warning.
  auto annulla = [&](const QString& testo) {
    if (cdsRAEDati->State() == dsEdit) cdsRAEDati->Cancel();
    Avviso(QStringLiteral("Errore in aggiornamento dati riferimenti ") + testo);
  };
  return EsitoRegola(annulla, [&] {
    for (cdsRAEDati->First(); !cdsRAEDati->Eof(); cdsRAEDati->Next()) {
      if (InteroCampo(cdsRAEDati, campo) != OldRigo) continue;
      cdsRAEDati->Edit();
      cdsRAEDati->FieldByName(campo)->SetAsInteger(NewRigo);
      cdsRAEDati->Post();
    }
    return true;
  });
}

// Makes net equal to gross, so no discount reduces a fee: an ImportoLordo of 12.50 gives 12.50 in
// both ImportoNetto and ImportoNN, and ControvaloreL is copied in the same way. It neither starts
// an edit nor posts, which is left to the caller.
void TDMISBas::RAESistemaRigheDoc(TDataSet* TRighe, TDataSet* /*TTesta*/, int /*TipoDocumento*/) {
  const long double lordo = NumeroCampo(TRighe, QStringLiteral("ImportoLordo"));
  const long double lordoConto = NumeroCampo(TRighe, QStringLiteral("ControvaloreL"));
  TRighe->FieldByName(QStringLiteral("ImportoNetto"))->SetAsFloat(lordo);
  TRighe->FieldByName(QStringLiteral("ImportoNN"))->SetAsFloat(lordo);
  TRighe->FieldByName(QStringLiteral("ControvaloreN"))->SetAsFloat(lordoConto);
  TRighe->FieldByName(QStringLiteral("ControvaloreNN"))->SetAsFloat(lordoConto);
}

// Returns 0 without touching the database when fee management is off, and -1 after a warning on
// error, so callers must tell -1 apart from a row count. The fee rows are reached through the
// RAEDatiDoc links, by way of KRigoRAE.
int TDMISBas::RAEAggiornaRigheTasse(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato,
                                    long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal) {
  if (!Config().GetBBAS08()->FlGesRae()) return 0;
  try {
    return AggiornaRigheCollegate(Database(), QStringLiteral("RAEDatiDoc"), QStringLiteral("KRigoRAE"), TipoDoc, KRigo,
                                  CampoStato, ValoreStato, QtaSpe, ImpSpe, CValSpe, QtaSal);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Avviso(QStringLiteral("Errore in aggiornamento righe tasse RAEE collegati. Errore: ") + MessaggioDi(e));
    return -1;
  }
}

// Deletes the links of one document type whose fee row is no longer in that type's table, and
// returns how many went, 0 if fee management is off or -1 on error. Fee rows must already be
// stored when it runs, or the links of unsaved ones would be deleted too.
int TDMISBas::RAEPulisciRifDoc(int TipoDoc) {
  if (!Config().GetBBAS08()->FlGesRae()) return 0;
  try {
    TabellaTipo t;
    if (!TabellaPerTipo(TipoDoc, t)) throw XException(QStringLiteral("Tipo documento %1 non valido").arg(TipoDoc));
    // The filter on FlTipoDocumento is essential: KRigoRAE is a key in a different table for other
    // types, so without it their links would look orphaned. Table and key names cannot be bound as
    // parameters and come from TabellaPerTipo.
    QSqlQuery q = Database().ExecSQL(
        QStringLiteral("DELETE FROM RAEDatiDoc WHERE FlTipoDocumento = :Tipo AND NOT EXISTS ( "
                       "SELECT 1 FROM ") +
            t.tabella + QStringLiteral(" R WHERE R.") + t.chiaveRigo + QStringLiteral(" = RAEDatiDoc.KRigoRAE )"),
        {{QStringLiteral("Tipo"), TipoDoc}});
    return q.numRowsAffected();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    Avviso(QStringLiteral("Errore in pulizia righe riferimenti RAEE collegati. Errore: ") + MessaggioDi(e));
    return -1;
  }
}

// Tells whether the fees need building. Fee management, the document type's own setting and the
// account must all allow it; then the answer is true if a row with Stato 2 has a product with
// fees, or if there are no rows other than fee rows.
bool TDMISBas::RAETestRigheNuove(int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc) {
  const auto* b = Config().GetBBAS08();
  if (!b->FlGesRae()) return false;
  const QString tp = TestoCampo(tTestaDoc, QStringLiteral("IdClienteTp"));
  const QString cliente = TestoCampo(tTestaDoc, QStringLiteral("IdCliente"));
  const QString fornitore = TestoCampo(tTestaDoc, QStringLiteral("IdFornitore"));
  TDataSet* clienti = DMIBase ? DMIBase->lkClienti : nullptr;
  TDataSet* fornitori = DMIBase ? DMIBase->lkFornitori : nullptr;
  bool soggetto = false;
  switch (TipoDoc) {
    case 0:
      // The setting is tested first, so the lookup is not opened when it is off. A type 0 document
      // can be addressed to a supplier: with account type FO, IdCliente is searched among the
      // suppliers.
      soggetto = b->FlGesRaeSVEN() &&
                 (tp.compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0 ? AccountSoggettoRae(fornitori, cliente)
                                                                            : AccountSoggettoRae(clienti, cliente));
      break;
    case 1: soggetto = b->FlGesRaeSVEN() && AccountSoggettoRae(clienti, cliente); break;
    case 2: soggetto = b->FlGesRaeSORC() && AccountSoggettoRae(clienti, cliente); break;
    case 4:
      // Offers count only for a CL account; any other account type gives false without a search.
      soggetto = b->FlGesRaeSOFC() && tp.compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0 &&
                 AccountSoggettoRae(clienti, cliente);
      break;
    case 6: soggetto = b->FlGesRaeSVED() && AccountSoggettoRae(clienti, cliente); break;
    case 10:
    case 11: soggetto = b->FlGesRaeSACQ() && AccountSoggettoRae(fornitori, fornitore); break;
    case 12: soggetto = b->FlGesRaeSORF() && AccountSoggettoRae(fornitori, fornitore); break;
    default: return false;
  }
  if (!soggetto) return false;
  // Rereads the rows, so the test sees their current Stato; the cursor position is lost.
  RiapriDataSet(tRigheDoc);
  const int tipoRigoRae = b->TipoRigoRAE();
  const bool haTipo = tRigheDoc->FindField(QStringLiteral("TipoRigo")) != nullptr;
  // Stays true only if the loop meets no product row, so an empty document, or one holding just
  // fee rows, answers true.
  bool risposta = true;
  for (tRigheDoc->First(); !tRigheDoc->Eof(); tRigheDoc->Next()) {
    if (haTipo && InteroCampo(tRigheDoc, QStringLiteral("TipoRigo")) == tipoRigoRae) continue;
    // The first match settles the answer. With rows of Stato 1 and 2, the first sets risposta to
    // false, yet the second still returns true if its product has a fee; otherwise the result is
    // false.
    if (InteroCampo(tRigheDoc, QStringLiteral("Stato")) == 2 &&
        FirstRow(Database(), QString::fromLatin1(kSqlTasse),
                 {{QStringLiteral("IdProdotto"), TextParam(TestoCampo(tRigheDoc, QStringLiteral("IdProdotto")))}})) {
      return true;
    }
    risposta = false;
  }
  return risposta;
}
