// Loading, checking and accumulating the rows of the document being totalled.
#include <algorithm>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Prices.h"
#include "erp/base/RowValues.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using namespace totals;
using totalshelpers::Configurazione;
using totalshelpers::In;

namespace {

// Row tables differ by document type: a column a type does not have reads as empty.
DayNumber RDay(TDataSet* R, const char* campo) {
  // A null dataset is accepted as well, so callers can pass a header or row dataset that may be
  // absent and get 0, the value used here for no date.
  const TXField* f = R ? R->FindField(QLatin1String(campo)) : nullptr;
  return f ? sqlrows::FieldDay(f) : 0;
}

// The document reference comes first because the handler in ControllaRighe looks for that prefix
// and adds it only to messages that lack it.
QString TipoRigoNonValido(const QString& rif, int tipoRigo) { return rif + totalsmsg::TipoRigoNonValido(tipoRigo); }

// Rows of either configured type are treated alike: their first discount changes the quantity, so
// both amount methods below ask here before using a stored amount or the normal discounts.
bool IsRigoContributoConai(int tipoRigo) {
  TXZT4Config& cfg = Configurazione();
  return tipoRigo == cfg.SCON01()->TipoRigoConai() || tipoRigo == cfg.SCON01()->TipoRigoConaiSA();
}

}  // namespace

// Each code is looked up once per walk. A code that is not found is cached too, as an empty entry,
// so it gives null without a second lookup. The pointer refers to the cache entry and must not be
// used after ControllaRighe clears the cache.
const TVatCodeRow* TDMICalcoloTotaliDocs::CodiceIvaRighe(const QString& IdIva) {
  auto it = codiciIva_.find(IdIva);
  if (it == codiciIva_.end()) it = codiciIva_.emplace(IdIva, Anagrafiche().CodiceIva(IdIva)).first;
  return it->second ? &*it->second : nullptr;
}

// Takes the VAT out of an amount that includes it and returns the net. For a document in foreign
// currency the split is made on the converted amount and then brought back. With Importo 61,
// Cambio 2 and a rate of 22, 122 splits into 100 and 22, which return as 50 and 11.
long double TDMICalcoloTotaliDocs::NettoScorporo(const TXParam_TotaliDocs& P, long double Importo,
                                                 long double Aliquota) const {
  long double t = 0;
  long double v = 0;
  // An exchange rate of 0 takes this path too, because the other one divides by it.
  if (!MovimentoInDivisa || P.Cambio == 0) {
    ScorporoIva(P.DecLire, t, v, Importo, Aliquota);
    return t;
  }
  long double t1 = 0;
  long double v1 = 0;
  ScorporoIva(P.DecLire, t1, v1, ArrotondaValore(P.DecLire, Importo * P.Cambio), Aliquota);
  t = ArrotondaValore(P.DecDivisa, t1 / P.Cambio);
  v = ArrotondaValore(P.DecDivisa, v1 / P.Cambio);
  // Rounding the two parts separately can miss the amount by a cent, so the VAT is kept and the
  // net takes the difference. With Importo 15.00 and Cambio 2, parts of 24.59 and 5.41 halve to
  // 12.30 and 2.71 if halves round up, 15.01 in all, and the net becomes 12.29.
  if (ConfrontaValori(P.DecDivisa, t + v, Importo) != 0) t = Importo - v;
  return t;
}

// ---------------------------------------------------------------- the walk

int TDMICalcoloTotaliDocs::ControllaRighe(const TXParam_TotaliDocs& P, bool Residuo) {
  // Walks the rows once, loading each into VCalc through CaricaRighe and adding to the
  // document-wide sums in CDati. It returns the number of lines loaded, 0 without a dataset and -1
  // on failure, which AccumulaRighe refuses. Only this sum is reset here; the others start from
  // what CDati already holds.
  CDati.TotaleMerceLordo = 0;
  // VAT codes are read again for each walk, while AccumulaRighe goes on using the entries this
  // walk has cached.
  codiciIva_.clear();
  const int tipo = P.FlTipoDocumento;
  TDataSet* R = P.DSR;
  try {
    if (!R) return 0;
    TXZT4Config& cfg = Configurazione();
    // A forward-only rows dataset cannot go back: it is read afresh.
    if (R->Active() && dynamic_cast<TXSQLDataSet*>(R)) R->Close();
    if (!R->Active()) R->Open();
    R->First();
    int righe = 0;
    for (; !R->Eof(); R->Next()) {
      // For a residual computation, evaso marks the document as having processed rows and saltato
      // leaves the row out. The two differ only for types 2, 4 and 12, where FlStato 1 sets the
      // document flag but still counts the row, and FlStato 2 does both.
      if (Residuo && In(tipo, {0, 2, 4, 10, 12, 22})) {
        bool evaso = false;
        bool saltato = false;
        if (In(tipo, {2, 4, 12})) {
          const int stato = InteroCampoNumerico(R, "FlStato");
          evaso = stato != 0;
          saltato = stato == 2;
        } else if (tipo == 0 || tipo == 10) {
          evaso = saltato = InteroCampoNumerico(R, "FlGenFattura") == 1;
        } else {
          evaso = saltato = InteroCampoNumerico(R, "FlStatoRie") == 2;
        }
        if (evaso) CDati.FlDocEvaso = true;
        if (saltato) continue;
      }
      // One row can load no line, one or two, so its lines are those from this index up to the new
      // value of righe.
      const int prima = righe;
      // A full buffer is a failure: totals of a part of the rows are wrong.
      if (!CaricaRighe(P, righe, Residuo)) return -1;
      const int tipoRigo = InteroCampoNumerico(R, "TipoRigo");
      const TTipoRigoDoc* tr = TrovaTipoRigoDoc(tipo, QString(), tipoRigo);
      if (!tr) throw XException(TipoRigoNonValido(RifDocumento, tipoRigo));
      const int classe = tr->FlClasseRigo;
      // The row's amount: all the lines it loaded (the renovation split makes two).
      long double A = 0;
      for (int i = prima; i < righe; ++i) A += VCalc[i].Imponibile;
      // Class 2 rows load no line and take no part in these sums, but the expense recovery check
      // after this block still sees them.
      if (classe != 2) {
        if (classe == 0) CDati.TotaleMerceLordo += A;
        const TVatCodeRow* iva = CodiceIvaRighe(TestoCampo(R, "IdIva"));
        const bool ivaOmaggi = iva && iva->FlStDicOmaggi == 1;
        if (In(classe, {1, 4, 5}) && ivaOmaggi) CDati.TotaleOmaggi += A;
        // CaricaRighe loads class 3 rows with an amount of 0, so A cannot be used here and the
        // value is read from the row itself.
        if (classe == 3 && ivaOmaggi) CDati.TotaleCessioni += NumeroCampoNumerico(R, "ImportoNN");
        if (In(tipo, {0, 1, 13, 101}) && iva && iva->FlBollo != 0) CDati.TotaleRigheBollo += A;
        if (In(tipo, {0, 1, 2, 4}) && P.FlSoggettoRDA != 0) {
          bool conta = tipoRigo == cfg.SBAS01()->TipoRigoPSC();
          // The product is looked up only when the row type has not already settled the matter. A
          // product without a value for the flag counts as not subject.
          if (!conta) conta = Anagrafiche().FlApplicaRdAArticolo(TestoCampo(R, "IdProdotto")).value_or(0) == 1;
          if (conta) {
            // When prices include VAT, only the net part belongs in this sum. The row is left out
            // if its VAT code is not found, since there is no rate to split by.
            if (!P.Scorporo) {
              CDati.TotaleRigheRDA += A;
            } else if (iva) {
              long double t = 0;
              long double v = 0;
              ScorporoIva(P.DecDivisa, t, v, A, iva->Aliquota);
              CDati.TotaleRigheRDA += t;
            }
          }
        }
      }
      if (tipo == 1 && tr->FlVociRecSpesa && !tr->FlEsclusioneValore) {
        const long double nn = NumeroCampoNumerico(R, "ImportoNN");
        // Only negative amounts count, and they are added with the sign turned: a row of -50
        // raises the total by 50.
        if (ConfrontaValori(P.DecDivisa, nn, 0) < 0) CDati.TotaleStorniForfait += -nn;
      }
    }
    return righe;
  } catch (const EAbort&) {
    // An abort goes on to the caller without a message. It is caught ahead of the other handlers
    // so that they cannot turn it into a warning and a -1.
    throw;
  } catch (const XException& e) {
    // The reference is added only where it is missing, because the errors for an invalid row type
    // already begin with it.
    const QString testo = e.Message().startsWith(RifDocumento) ? e.Message() : RifDocumento + e.Message();
    MostraMessaggio(testo, mtWarning, {mbOK});
  } catch (const std::exception& e) {
    MostraMessaggio(RifDocumento + QString::fromUtf8(e.what()), mtWarning, {mbOK});
  }
  // Reached only after one of the warnings above. The lines already in VCalc are then incomplete
  // and must not be accumulated.
  return -1;
}

// ---------------------------------------------------------------- one row

long double TDMICalcoloTotaliDocs::CalcolaImportoRigo(const TXParam_TotaliDocs& P, bool Netto) {
  // Returns the amount stored on the row, net or gross as asked. Only a CONAI row with a first
  // discount is computed afresh, and there Netto makes no difference, as both cases use the same
  // quantity and price.
  TDataSet* R = P.DSR;
  const long double a = NumeroCampoNumerico(R, Netto ? "ImportoNetto" : "ImportoLordo");
  const long double sconto = NumeroCampoNumerico(R, "Sconto1");
  if (!IsRigoContributoConai(InteroCampoNumerico(R, "TipoRigo")) || ConfrontaValori(6, sconto, 0) == 0) return a;
  // The contribution's discount acts on its quantity, not on its value.
  long double q = NumeroCampoNumerico(R, In(P.FlTipoDocumento, {2, 4, 12, 14, 22, 101}) ? "QuantitaOrd" : "Quantita");
  // The setting is used as a multiplier that gives the discount its direction. With -1, a quantity
  // of 100 and a discount of 10 leave 90, and at a price of 0.50 the amount is 45.00. The quantity
  // is rounded before the price is applied.
  const long double segno = Configurazione().BBAS01()->FlTipoSconti();
  q = ArrotondaValore(FormatiApplicazione().GetDecimali(fnQuantita), q * segno * sconto / 100 + q);
  return ArrotondaValore(P.DecDivisa, q * NumeroCampoNumerico(R, "Prezzo"));
}

// Values what is still open on an order row: the ordered quantity less what has been processed,
// priced again with the row's discounts. Which quantities are taken off depends on the type; for
// type 4, 10 ordered with 3 in QuantitaSpe and 1 in QuantitaSal leave 6.
long double TDMICalcoloTotaliDocs::CalcolaImportoResiduoRigo(const TXParam_TotaliDocs& P) {
  TDataSet* R = P.DSR;
  TDataSet* T = P.DST;
  const int tipo = P.FlTipoDocumento;
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  long double q = NumeroCampoNumerico(R, "QuantitaOrd");
  if (tipo == 22)
    q -= NumeroCampoNumerico(R, "QuantitaRie") + NumeroCampoNumerico(R, "QuantitaRieSal");
  else if (tipo == 4)
    q -= NumeroCampoNumerico(R, "QuantitaSpe") + NumeroCampoNumerico(R, "QuantitaSal");
  else
    q -= NumeroCampoNumerico(R, "QuantitaSpe") + NumeroCampoNumerico(R, "QuantitaAnn") +
         NumeroCampoNumerico(R, "QuantitaSal");
  q = ArrotondaValore(decQ, q);

  TKRigoDoc rigo;
  rigo.Prezzo = NumeroCampoNumerico(R, "Prezzo");
  rigo.Sconto1R = NumeroCampoNumerico(R, "Sconto1");
  rigo.Sconto2R = NumeroCampoNumerico(R, "Sconto2");
  rigo.Sconto3R = NumeroCampoNumerico(R, "Sconto3");
  rigo.Sconto4R = NumeroCampoNumerico(R, "Sconto4");
  rigo.Sconto5R = NumeroCampoNumerico(R, "Sconto5");
  // Here the discount goes into the quantity, so all five row discounts are set to 0 before the
  // pricing call. Otherwise the first one would be applied a second time.
  if (IsRigoContributoConai(InteroCampoNumerico(R, "TipoRigo")) && ConfrontaValori(6, rigo.Sconto1R, 0) != 0) {
    q = ArrotondaValore(decQ, q * Configurazione().BBAS01()->FlTipoSconti() * rigo.Sconto1R / 100 + q);
    rigo.Sconto1R = rigo.Sconto2R = rigo.Sconto3R = rigo.Sconto4R = rigo.Sconto5R = 0;
  }
  rigo.Quantita = q;
  rigo.Sconto1T = NumeroCampoNumerico(T, "Sconto1");
  rigo.Sconto2T = NumeroCampoNumerico(T, "Sconto2");
  rigo.Sconto3T = NumeroCampoNumerico(T, "Sconto3");
  rigo.Sconto4T = NumeroCampoNumerico(T, "Sconto4");
  rigo.Sconto5T = NumeroCampoNumerico(T, "Sconto5");
  rigo.ScontoPag = NumeroCampoNumerico(T, "ScontoPagamento");
  rigo.IdDivisa = TestoCampo(T, "IdDivisa");
  rigo.Cambio = NumeroCampoNumerico(T, "Cambio");
  rigo.Data = RDay(T, "DataDocumento");
  rigo.FlTipoDocumento = tipo;
  if (const TTipoDocTotali* d = TrovaTipoDocTotali(tipo)) {
    rigo.KTesta = InteroCampoNumerico(T, d->ChiaveTesta);
    rigo.KRigo = InteroCampoNumerico(R, d->ChiaveRighe);
  }
  rigo.IdProdotto = TestoCampo(R, "IdProdotto");
  // The currency's value decimals are those the header reading found.
  rigo.DecPrezzo = -1;
  rigo.DecValore = P.DecDivisa;
  // CaricaRighe comes here for types 2, 4, 12 and 22, so of these only 2 and 22 can have a flat
  // price.
  const bool forfait = In(tipo, {0, 1, 2, 22}) && InteroCampoNumerico(R, "FlPrezzoForf") == 1;
  // Mode 2 rounds once, after every row discount, as the row's own value does.
  return CalcolaValoreRigoDoc(ContestoValoriRigoDitta(), rigo, 2, forfait, QString(), false, true, false, false);
}

// Loads the row on which P.DSR stands into VCalc, starting at NumRighe, and moves NumRighe on by
// the lines written. It also adds to the product sums and to the assigned labour in CDati, so
// calling it twice for one row counts that row twice. False means a full buffer; an unknown row
// type throws.
bool TDMICalcoloTotaliDocs::CaricaRighe(const TXParam_TotaliDocs& P, int& NumRighe, bool Residuo) {
  TDataSet* R = P.DSR;
  TXZT4Config& cfg = Configurazione();
  const int tipo = P.FlTipoDocumento;
  const int tipoRigo = InteroCampoNumerico(R, "TipoRigo");
  const TTipoRigoDoc* tr = TrovaTipoRigoDoc(tipo, QString(), tipoRigo);
  if (!tr) throw XException(TipoRigoNonValido(RifDocumento, tipoRigo));
  const int classe = tr->FlClasseRigo;
  // Nothing to load is still a success: NumRighe stays as it was and the walk goes on.
  if (classe == 2) return true;
  // A row that does not fit: the totals would miss it, so the computation stops.
  if (NumRighe >= kMaxRigheCalc) {
    SegnalaLimiteTotali(TLimiteTotali::Righe);
    return false;
  }

  // In a residual computation types 0 and 10 still use the stored amount, because the walk leaves
  // their processed rows out whole and there is no partial quantity to work out.
  long double importo =
      Residuo && In(tipo, {2, 4, 12, 22}) ? CalcolaImportoResiduoRigo(P) : CalcolaImportoRigo(P, true);
  // Kept before the amount may be set to 0 below, so that a row excluded from the document value
  // can still bear commissions.
  const long double importoProvv = importo;
  if (classe == 3 || tr->FlEsclusioneValore ||
      (tipoRigo == cfg.BBAS08()->TipoRigoRAE() && InteroCampoNumerico(R, "FlTipoCostituzione") == 2))
    importo = 0;

  QString conto = TestoCampo(R, "IdConto");
  // Rows without an account fall back to the default one. The centre is chosen in the same way
  // below: a setting of 2 reads the job, another non-zero setting reads the cost centre, and 0
  // leaves it empty. An empty field is replaced by the fixed value when there is one.
  if (conto.isEmpty()) conto = ContoCRDef;
  QString centro;
  const int commesse = cfg.BCAN01()->FlGesCommesse();
  if (commesse == 2) {
    centro = TestoCampo(R, "IdCommessa");
    if (centro.isEmpty()) LeggiContoFisso(QStringLiteral("IdCommessa"), QString(), centro);
  } else if (commesse != 0) {
    centro = TestoCampo(R, "IdContoCCR");
    if (centro.isEmpty()) LeggiContoFisso(QStringLiteral("IdContoCCR"), QString(), centro);
  }

  TKRigheCalc& L = VCalc[NumRighe];
  // The buffer is used again for each computation, so the entry is cleared first; the fields that
  // some types do not fill would otherwise keep an earlier row's values.
  L = TKRigheCalc{};
  L.TipoRigo = static_cast<std::int16_t>(tipoRigo);
  L.IdProdotto = TestoCampo(R, "IdProdotto");
  L.IdIva = TestoCampo(R, "IdIva");
  // Only the agent's code can come from the header. The commission percentages are read from the
  // row in both cases.
  auto agente = [&](const char* campo, const QString& testa) { return P.FlAgentiRigo ? TestoCampo(R, campo) : testa; };
  // Mode 1 takes the period from the header and mode 2 from the row; in other modes the dates stay
  // unset. The dates are part of the key in AccumulaRighe, so rows of one account with different
  // periods form separate revenue entries.
  auto dateCompetenza = [&] {
    if (P.FlGesDateCompetenza == 1) {
      L.DataInizio = RDay(P.DST, "DataInizioComp");
      L.DataFine = RDay(P.DST, "DataFineComp");
    } else if (P.FlGesDateCompetenza == 2) {
      L.DataInizio = RDay(R, "DataInizioComp");
      L.DataFine = RDay(R, "DataFineComp");
    }
  };
  if (In(tipo, {0, 1, 2, 101, 6})) {
    L.IdAgente1 = agente("IdAgente1", P.IdAgente1);
    L.PercProvv1 = NumeroCampoNumerico(R, "Provvigione1");
    L.IdAgente2 = agente("IdAgente2", P.IdAgente2);
    L.PercProvv2 = NumeroCampoNumerico(R, "Provvigione2");
    if (tipo == 6) {
      L.IdAgente3 = agente("IdAgenteAddetto", P.IdAgente3);
      L.PercProvv3 = NumeroCampoNumerico(R, "ProvvigioneAddetto");
    } else {
      dateCompetenza();
    }
  } else if (In(tipo, {10, 11, 12, 13, 21})) {
    dateCompetenza();
  }
  if (tipo != 14) {
    L.IdContoRC = conto;
    L.IdContoCCR = centro;
  }
  const int sospesa = InteroCampoNumerico(R, "FlSospFattura");
  // Only types 1 and 11 can mark a row as rounding. AccumulaRighe adds such lines to a sum of
  // their own as well as to the normal ones.
  L.FlArrotondamento = (tipo == 1 || tipo == 11) && sospesa == -2;
  // Advance reversals are told apart by their negated type in every later step.
  if (tipo == 1 && sospesa == -1) L.TipoRigo = static_cast<std::int16_t>(-tipoRigo);

  // This runs before the renovation split, so the full row amount is counted once. The NoSCT sums
  // are a part of the sums beside them, not an addition to them.
  if (classe == 0) {
    const bool contributo = IsTipoRigoContributo(L.TipoRigo, 1);
    if (tr->FlProdotto) {
      CDati.TotaleProdotti += importo;
      if (contributo) CDati.TotaleProdottiNoSCT += importo;
    } else {
      CDati.TotaleNoProdotti += importo;
      if (contributo) CDati.TotaleNoProdottiNoSCT += importo;
    }
  }
  // Both amounts start equal. When prices include VAT, AccumulaRighe replaces ImportoRC with the
  // net, while Imponibile keeps the VAT.
  L.Imponibile = importo;
  L.ImportoRC = importo;

  // Clearing the agents is what keeps the row out of the commissions, because AccumulaRighe passes
  // over empty agent codes.
  if (!tr->FlProvvigioni) {
    L.IdAgente1.clear();
    L.IdAgente2.clear();
    L.IdAgente3.clear();
    L.PercProvv1 = L.PercProvv2 = L.PercProvv3 = 0;
  } else {
    // The net and gross bases are both kept because the choice depends on the agent, whose
    // settings are read only in AccumulaRighe.
    L.ImponibilePR = importoProvv;
    L.ImponibilePRL = CalcolaImportoRigo(P, false);
    const QString listino = TestoCampo(R, "IdListino");
    if (P.TipoCalcoloProvv == 1 && In(tipo, {0, 1, 6}) && !listino.isEmpty() && DMIBbas) {
      TXParamLeggiPrezzoListino p;
      p.IdListino = listino;
      p.IdContoTp = P.IdClienteTp;
      p.IdConto = P.IdCliente;
      p.IdDestinazione = P.IdDestinazione;
      p.IdDivisa = P.IdDivisa;
      p.Cambio = P.Cambio;
      p.DataTest = P.DataDoc;
      p.IdProdotto = L.IdProdotto;
      p.IdUm = TestoCampo(R, "IdUm");
      p.FattConv = NumeroCampoNumerico(R, "FattConvProd");
      p.FlClasse = tipo == 6 ? 5 : 1;
      p.FlTipoRicerca = 1;
      TDatiListino dati;
      DMIBbas->LeggiPrezzoSconti(p, dati);
      if (dati.TipoListino == 2) {
        // Commissions only on the part sold above the list price.
        long double lis = ArrotondaValore(P.DecDivisa, NumeroCampoNumerico(R, "Quantita") * dati.Prezzo);
        // The row discounts are applied one after another to the list value, so that it can be
        // compared with the discounted row. With a multiplier of -1, 5 pieces at 10.00 give 50.00,
        // then 45.00 after 10 percent and 42.75 after a further 5.
        const long double segno = cfg.BBAS01()->FlTipoSconti();
        for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
          lis = lis + lis * NumeroCampoNumerico(R, s) * segno / 100;
        lis = ArrotondaValore(P.DecDivisa, lis);
        // A row sold at or below the list value earns nothing; the base never turns negative here.
        // Against a list value of 42.75, a net amount of 60.00 leaves 17.25 and one of 40.00
        // leaves 0.
        L.ImponibilePR = lis < L.ImponibilePR ? L.ImponibilePR - lis : 0;
        L.ImponibilePRL = lis < L.ImponibilePRL ? L.ImponibilePRL - lis : 0;
      }
    }
  }
  // From here on the row's own line is at NumRighe - 1, which is how the split below finds it.
  ++NumRighe;

  // Reduced renovation VAT: the goods row moves to the reduced rate twice the labour it uses.
  if (cfg.BBAS00()->FlGesIvaRistrutturazioni() && P.FlIvaManodopera && In(tipo, {0, 1, 2, 4}) &&
      TestoCampo(P.DST, "IdEsenzione").isEmpty() &&
      ConfrontaValori(P.DecDivisa, P.TotaleManodopera, CDati.TotaleManodoperaAss) > 0) {
    // The reduced-rate line needs an entry of its own.
    if (NumRighe >= kMaxRigheCalc) {
      SegnalaLimiteTotali(TLimiteTotali::Righe);
      return false;
    }
    TKRigheCalc& Pr = VCalc[NumRighe - 1];
    TKRigheCalc& N = VCalc[NumRighe];
    N = TKRigheCalc{};
    // The agents and commission bases are not copied. The first line keeps the commission on the
    // whole row, and copying them would pay it twice.
    N.TipoRigo = Pr.TipoRigo;
    N.IdProdotto = Pr.IdProdotto;
    N.IdContoRC = Pr.IdContoRC;
    N.IdContoCCR = Pr.IdContoCCR;
    N.DataInizio = Pr.DataInizio;
    N.DataFine = Pr.DataFine;
    N.IdIva = IdIvaRidottaRistr;
    const long double p = Pr.Imponibile;
    const long double r = P.TotaleManodopera - CDati.TotaleManodoperaAss;
    // x is the labour this row uses up and m the value that moves to the reduced rate. With 300 of
    // labour left and a row of 1000, 600 moves and 300 is used.
    long double x = std::min(r, p);
    const long double y = ArrotondaValore(P.DecDivisa, x * 2);
    long double m = 0;
    if (ConfrontaValori(P.DecDivisa, y, p) < 0) {
      m = y;
    } else {
      // A row too small for twice the labour moves whole and uses half its own value: with 300
      // left, a row of 500 moves 500 and uses 250, so 50 remains for the next row. If the half was
      // rounded, m becomes twice the rounded half, to stay exactly double the labour used.
      x = ArrotondaValore(P.DecDivisa, p / 2);
      m = p;
      const long double doppio = ArrotondaValore(P.DecDivisa, x * 2);
      if (ConfrontaValori(P.DecDivisa, doppio, p) != 0) m = doppio;
    }
    // What one line loses the other gains, so the row's total stays the same for ControllaRighe,
    // which sums both lines.
    Pr.Imponibile -= m;
    Pr.ImportoRC -= m;
    N.Imponibile += m;
    N.ImportoRC += m;
    ++NumRighe;
    // The labour used carries over to the following rows, and the split stops once all of it has
    // been assigned.
    CDati.TotaleManodoperaAss += x;
  }
  return true;
}

// ---------------------------------------------------------------- accumulation

bool TDMICalcoloTotaliDocs::AccumulaRighe(const TXParam_TotaliDocs& P, int& NumRighe) {
  // -1: the walk failed; totals of no rows would be written as if right.
  if (NumRighe < 0) return false;
  // Groups the lines in VCalc by VAT code, by account and period, by centre, and by agent and
  // percentage, then derives the goods totals. The table counters in CDati are not reset here, so
  // lines are added to any entries they already cover. False means that a table is full.
  const int tipo = P.FlTipoDocumento;
  TKDati_TotaliDocs& D = CDati;

  // Finds the entry for this account and period or appends it. Null means that no entry matched
  // and the table has no room left; the limit has then been reported and the caller has only to
  // stop.
  auto voceRicavi = [&](const QString& conto, DayNumber inizio, DayNumber fine) -> TKRicavi_TotaliDocs* {
    int i = 0;
    while (i < D.MaxRicavi && i < kMaxRicaviTotali &&
           !(D.VRicavi[i].Conto == conto && D.VRicavi[i].DataInizio == inizio && D.VRicavi[i].DataFine == fine))
      ++i;
    if (i >= kMaxRicaviTotali) {
      SegnalaLimiteTotali(TLimiteTotali::Conti);
      return nullptr;
    }
    if (i == D.MaxRicavi) {
      D.VRicavi[i] = TKRicavi_TotaliDocs{};
      D.VRicavi[i].Conto = conto;
      D.VRicavi[i].DataInizio = inizio;
      D.VRicavi[i].DataFine = fine;
      ++D.MaxRicavi;
    }
    return &D.VRicavi[i];
  };
  // Null with ok true: the line adds nothing to the centres.
  auto voceCommesse = [&](const QString& conto, DayNumber inizio, DayNumber fine, const QString& centro, bool aggiungi,
                          bool& ok) -> TKCommesse_TotaliDocs* {
    ok = true;
    int i = 0;
    while (i < D.MaxCommesse && i < kMaxCommesseTotali &&
           !(D.VCommesse[i].IdConto == conto && D.VCommesse[i].DataInizio == inizio &&
             D.VCommesse[i].DataFine == fine && D.VCommesse[i].IdContoCCR == centro))
      ++i;
    if (i >= kMaxCommesseTotali) {
      SegnalaLimiteTotali(TLimiteTotali::Centri);
      ok = false;
      return nullptr;
    }
    if (i == D.MaxCommesse) {
      // Only the creation of an entry is held back. If one with the same key already exists, the
      // line is added to it even when aggiungi is false.
      if (!aggiungi) return nullptr;
      D.VCommesse[i] = TKCommesse_TotaliDocs{};
      D.VCommesse[i].IdConto = conto;
      D.VCommesse[i].DataInizio = inizio;
      D.VCommesse[i].DataFine = fine;
      D.VCommesse[i].IdContoCCR = centro;
      ++D.MaxCommesse;
    }
    return &D.VCommesse[i];
  };

  for (int n = 0; n < NumRighe && n < kMaxRigheCalc; ++n) {
    TKRigheCalc& L = VCalc[n];
    const long double A = L.Imponibile;
    int i = 0;
    while (i < D.MaxIva && i < kMaxIvaTotali && D.VIva[i].IdIva != L.IdIva) ++i;
    if (i >= kMaxIvaTotali) {
      SegnalaLimiteTotali(TLimiteTotali::CodiciIva);
      return false;
    }
    TKIva_TotaliDocs& V = D.VIva[i];
    const bool nuova = i == D.MaxIva;
    // The entry is filled here but counted only further down, after the row type has been found,
    // so an exception in between leaves the table without it. When the VAT code is not found, the
    // rates keep their initial values.
    if (nuova) {
      V = TKIva_TotaliDocs{};
      V.IdIva = L.IdIva;
      if (const TVatCodeRow* c = CodiceIvaRighe(L.IdIva)) {
        V.Aliquota = c->Aliquota;
        V.FlOmaggio = c->FlOmaggio;
        V.FlLiquidazione = c->FlLiquidazione;
        // A ventilation rate other than 0 takes precedence when VAT is taken out of the price:
        // with a rate of 10 and a ventilation rate of 22, 22 is used.
        V.AliquotaScorporo = c->AliqVentilaz != 0 ? c->AliqVentilaz : c->Aliquota;
        V.Indetraibilita = c->Indetraibilita;
      }
    }
    // Undoes the negation given to advance reversals, since the table of row types knows only the
    // original number.
    const int tipoRigo = L.TipoRigo < 0 ? -L.TipoRigo : L.TipoRigo;
    const TTipoRigoDoc* tr = TrovaTipoRigoDoc(tipo, QString(), tipoRigo);
    if (!tr) throw XException(TipoRigoNonValido(RifDocumento, L.TipoRigo));
    const int classe = tr->FlClasseRigo;
    const bool noSct = IsTipoRigoContributo(L.TipoRigo, 1);
    // Class 1 gifts stay out of the taxable amount and of the revenues. Classes 4 and 5 stay out
    // of the taxable amount too, but they do reach the revenue accounts below, and their value is
    // also kept in ImpOmaggi.
    if (classe == 1) {
      V.Omaggio += A;
    } else if (classe == 4 || classe == 5) {
      V.Omaggio += A;
      V.ImpOmaggi += A;
    } else {
      V.Imponibile += A;
    }
    if (noSct) V.ImportoNoSCT += A;
    if (L.FlArrotondamento) V.ImpArrotondamento += A;
    if (P.FlTipoIvaSpese == 0 && L.TipoRigo < 0) V.ImponibileStornoAnticipi += A;
    if (P.Scorporo && classe != 1) L.ImportoRC = NettoScorporo(P, A, V.AliquotaScorporo);
    if (nuova) ++D.MaxIva;

    if (classe != 1) {
      TKRicavi_TotaliDocs* ric = voceRicavi(L.IdContoRC, L.DataInizio, L.DataFine);
      if (!ric) return false;
      ric->Importo += L.ImportoRC;
      if (noSct) ric->ImportoNoSCT += L.ImportoRC;
      bool ok = true;
      // A new centre entry needs both an account and a centre, so lines without a centre do not
      // fill the table with blank entries.
      const bool conCentro = !L.IdContoRC.isEmpty() && !L.IdContoCCR.isEmpty();
      if (TKCommesse_TotaliDocs* c = voceCommesse(L.IdContoRC, L.DataInizio, L.DataFine, L.IdContoCCR, conCentro, ok)) {
        c->Importo += L.ImportoRC;
        if (noSct) c->ImportoNoSCT += L.ImportoRC;
      }
      if (!ok) return false;
      if (classe == 4 || classe == 5) {
        TKRicavi_TotaliDocs* om = voceRicavi(ContoOmaggi, L.DataInizio, L.DataFine);
        if (!om) return false;
        // The gift is taken off again on the gifts account, with the same period and centre, so
        // the two postings cancel out.
        om->Importo -= L.ImportoRC;
        if (noSct) om->ImportoNoSCT -= L.ImportoRC;
        TKCommesse_TotaliDocs* c = voceCommesse(ContoOmaggi, L.DataInizio, L.DataFine, L.IdContoCCR, true, ok);
        if (!ok) return false;
        c->Importo -= L.ImportoRC;
        if (noSct) c->ImportoNoSCT -= L.ImportoRC;
      }
    }

    if (P.FlProvvigioniRigo) {
      const std::array<std::pair<const QString*, long double>, 3> agenti{
          {{&L.IdAgente1, L.PercProvv1}, {&L.IdAgente2, L.PercProvv2}, {&L.IdAgente3, L.PercProvv3}}};
      for (const auto& [agente, perc] : agenti) {
        // A percentage that is 0 at two decimals counts as no commission.
        if (agente->isEmpty() || ConfrontaValori(2, perc, 0) == 0) continue;
        int k = 0;
        while (k < D.MaxProvv && k < kMaxProvvTotali && !(D.VProvv[k].IdAgente == *agente && D.VProvv[k].Perc == perc))
          ++k;
        if (k >= kMaxProvvTotali) {
          SegnalaLimiteTotali(TLimiteTotali::GruppiProvvigioni);
          return false;
        }
        TKProvv_TotaliDocs& G = D.VProvv[k];
        if (k == D.MaxProvv) {
          G = TKProvv_TotaliDocs{};
          G.IdAgente = *agente;
          G.Perc = perc;
          // The agent's discount settings are read once, when the entry is created, and then apply
          // to every line of that agent and percentage. One agent with two percentages has two
          // entries.
          AgenteTipoSconti(*agente, G.FlScontoPag, G.FlScontiTesta, G.FlScontiRigo);
          ++D.MaxProvv;
        }
        // The choice is between the row amount after its discounts and the one before them. With
        // VAT in the prices, the base is then made net with the same choice of rate as the VAT
        // entries.
        long double base = G.FlScontiRigo ? L.ImponibilePR : L.ImponibilePRL;
        if (P.Scorporo) {
          if (const TVatCodeRow* c = CodiceIvaRighe(L.IdIva))
            base = NettoScorporo(P, base, c->AliqVentilaz != 0 ? c->AliqVentilaz : c->Aliquota);
        }
        G.Imponibile += base;
        if (noSct) G.ImportoNoSCT += base;
      }
    }
  }

  // Final step.
  D.TotaleMerce = 0;
  D.TotaleMerceNoSCT = 0;
  D.TotaleMerceIvaEsclusa = 0;
  long double T = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[i];
    V.NettoIva = V.Imponibile;
    V.NettoIvaNoSCT = V.ImportoNoSCT;
    // The VAT is taken out of the group's sum, not added up from the rows, so these nets can
    // differ by cents from the revenue amounts, which were made net line by line.
    if (P.Scorporo && (V.Imponibile != 0 || V.Omaggio != 0) && V.AliquotaScorporo != 0) {
      V.NettoIva = NettoScorporo(P, V.Imponibile, V.AliquotaScorporo);
      V.NettoIvaNoSCT = NettoScorporo(P, V.ImportoNoSCT, V.AliquotaScorporo);
    }
    // When the discount is to be worked out on gross amounts, the goods total keeps its VAT, while
    // TotaleMerceIvaEsclusa is always net. For 122 at 22 percent they are 122 and 100.
    const long double merce = !P.Scorporo || P.CalcolaScontoSuImportoLordo ? V.Imponibile : V.NettoIva;
    D.TotaleMerce += merce;
    D.TotaleMerceNoSCT += P.Scorporo ? V.NettoIvaNoSCT : V.ImportoNoSCT;
    D.TotaleMerceIvaEsclusa += P.Scorporo ? V.NettoIva : V.Imponibile;
    T += merce + V.ImpOmaggi;
  }
  long double ricavi = 0;
  for (int i = 0; i < D.MaxRicavi; ++i) ricavi += D.VRicavi[i].Importo;
  // The difference goes to the first revenue entry, so the accounts add up to the goods total. Two
  // rows of 50.00 at 22 percent give 40.98 each, 81.96 together, while their group of 100.00 gives
  // 81.97; the first entry takes the missing cent.
  if (D.MaxRicavi > 0 && T != ricavi) D.VRicavi[0].Importo += T - ricavi;
  // Commissions are rounded once per entry, on the summed base. Three rows of 10.10 at 5 percent
  // give 1.52 from 30.30, where rounding each row, with halves up, would give 1.53.
  for (int i = 0; i < D.MaxProvv; ++i)
    D.VProvv[i].Provvigioni = ArrotondaValore(P.DecDivisa, D.VProvv[i].Imponibile * D.VProvv[i].Perc / 100);
  return true;
}
