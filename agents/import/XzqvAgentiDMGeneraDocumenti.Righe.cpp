// Shared row steps: completion from the head, the article and the customer's
// codes, amounts and commissions; the row check; the amounts of a row sold by
// detail quantities once its details are stored.

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "erp/accounting/DMI_BPra.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentEngineServices.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

using namespace generadoc;

namespace generadoc {

// The six amounts of a row from its price, discounts and quantity and the
// head's discounts, currency and rate; the price is a lump sum for kinds 0,
// 1 and 2 when FlPrezzoForf is 1.
void CalcolaImportiRigo(TXDatabase& db, int Tipo, TDataSet* dsTesta, TDataSet* dsRigo) {
  const auto* dati = TFXzqvAgentiDMGeneraDocumenti::DatiTipoDocumento(Tipo);
  TKRigoDoc r;
  // The quantity is stored under a different field name depending on the kind, hence the lookup
  // instead of a fixed name.
  r.Quantita = NumeroCampo(dsRigo, TFXzqvAgentiDMGeneraDocumenti::CampoQuantitaRigo(Tipo));
  r.Prezzo = NumeroCampo(dsRigo, QStringLiteral("Prezzo"));
  r.Sconto1R = NumeroCampo(dsRigo, QStringLiteral("Sconto1"));
  r.Sconto2R = NumeroCampo(dsRigo, QStringLiteral("Sconto2"));
  r.Sconto3R = NumeroCampo(dsRigo, QStringLiteral("Sconto3"));
  r.Sconto4R = NumeroCampo(dsRigo, QStringLiteral("Sconto4"));
  r.Sconto5R = NumeroCampo(dsRigo, QStringLiteral("Sconto5"));
  // The R fields above take the row's discounts, the T fields the head's. A change to the head's
  // discounts therefore makes the stored row amounts stale until this runs again.
  r.Sconto1T = NumeroCampo(dsTesta, QStringLiteral("Sconto1"));
  r.Sconto2T = NumeroCampo(dsTesta, QStringLiteral("Sconto2"));
  r.Sconto3T = NumeroCampo(dsTesta, QStringLiteral("Sconto3"));
  r.Sconto4T = NumeroCampo(dsTesta, QStringLiteral("Sconto4"));
  r.Sconto5T = NumeroCampo(dsTesta, QStringLiteral("Sconto5"));
  r.ScontoPag = NumeroCampo(dsTesta, QStringLiteral("ScontoPagamento"));
  r.IdDivisa = TestoCampo(dsTesta, QStringLiteral("IdDivisa"));
  r.Cambio = NumeroCampo(dsTesta, QStringLiteral("Cambio"));
  r.Data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
  r.FlTipoDocumento = Tipo;
  // An unknown kind has no entry and leaves both keys at their initial values. CompletaRigoBase
  // refuses such a kind before it gets here.
  if (dati) {
    r.KTesta = InteroCampo(dsRigo, QString::fromLatin1(dati->ChiaveTesta));
    r.KRigo = InteroCampo(dsRigo, QString::fromLatin1(dati->ChiaveRigo));
  }
  r.IdProdotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
  r.lkDivise = Base().lkDivise;
  r.DecPrezzo = -1;
  r.DecValore = -1;
  // With FlPrezzoForf at 1, an order row (kind 2) with quantity 5 and price 100 is passed on as a
  // lump sum, while the same row on an offer (kind 4) is not.
  const bool forfait =
      (Tipo == 0 || Tipo == 1 || Tipo == 2) && InteroCampo(dsRigo, QStringLiteral("FlPrezzoForf")) == 1;
  XContestoValoriRigo ctx;
  ctx.db = &db;
  ctx.locale = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"));
  // Tells the calculation whether an article is sold by details. Without the DMIBbas module it
  // answers false and the article counts as having none.
  ctx.prodottoConDettagli = [](const QString& p) { return DMIBbas && DMIBbas->MBASTestProdotto(1, p); };
  // The order of the names is tied to the mode numbers of the loop: mode 1 fills ImportoLordo and
  // mode 4 fills ControvaloreL. Moving a name would store an amount in the wrong field.
  const char* campi[] = {"ImportoLordo",  "ImportoNetto",  "ImportoNN",
                         "ControvaloreL", "ControvaloreN", "ControvaloreNN"};
  for (int modo = 1; modo <= 6; ++modo)
    SetValore(dsRigo, QString::fromLatin1(campi[modo - 1]),
              CalcolaValoreRigoDoc(ctx, r, modo, forfait, QString(), true, false, false, false));
}

}  // namespace generadoc

// The steps build on each other: the article gives unit, factor and VAT code, the price must be
// settled before the amounts, and the commissions need the amounts. As a rule a value already on
// the row is kept and only blanks or zeros are filled; the exceptions are marked where they occur.
// The row is left in edit, and posting it is up to the caller.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo,
                                                     bool AssegnaPrezzo) {
  return Passo([&] {
    TDMIBase& base = Base();
    TXZT4Config& cfg = Configurazione(Database());
    const TDatiTipoDocumento* dati = DatiTipoDocumento(Tipo);
    // Kind tdMAG is refused even if it has an entry in the table of kinds.
    if (!dati || Tipo == tdMAG) throw XException(QStringLiteral("Tipo documento <%1> non valido").arg(Tipo));
    InModifica(dsRigo);
    const QString campoQta = CampoQuantitaRigo(Tipo);
    // 1. the head key
    const QString chiave = QString::fromLatin1(dati->ChiaveTesta);
    // The key has the same field name on head and row. The head must already have its key, or the
    // row is linked to nothing.
    SetIntero(dsRigo, chiave, InteroCampo(dsTesta, chiave));
    // 2.
    const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
    // The article's code is only a starting value: step 6 replaces it when the counterpart has its
    // own code for the article.
    if (TestoCampo(dsRigo, QStringLiteral("DsCodProdotto")).isEmpty())
      SetTesto(dsRigo, QStringLiteral("DsCodProdotto"), prodotto);
    // 3. price list of the row
    if (!(cfg.SBAS03()->FlGesListinoRigo() && !TestoCampo(dsRigo, QStringLiteral("IdListino")).isEmpty()))
      SetTesto(dsRigo, QStringLiteral("IdListino"), TestoCampo(dsTesta, QStringLiteral("IdListino")));
    // 4. the article
    TXlkTable* articoli = base.lkArticoli;
    // Puts the shared article table back on the row's article. It is called again after helpers
    // that receive or may use the same table, since a moved cursor would make the next reads come
    // from another article.
    auto articolo = [&] { return !prodotto.isEmpty() && articoli->Locate(QStringLiteral("IdProdotto"), prodotto); };
    if (articolo()) {
      // The translation sits inside this test, so it replaces only a description just taken from
      // the article and never one the row came with.
      if (TestoCampo(dsRigo, QStringLiteral("Descrizione")).isEmpty()) {
        SetTesto(dsRigo, QStringLiteral("Descrizione"), TestoCampo(articoli, QStringLiteral("DsProdotto")));
        const int lingua = InteroCampo(dsTesta, QStringLiteral("IdLingua"));
        if (lingua > 0 && base.lkDescrLingua->Locate(QStringLiteral("Tabella;Codice;IdLingua"),
                                                     QVariantList{QStringLiteral("Articoli"), prodotto, lingua})) {
          const QString tradotta = TestoCampo(base.lkDescrLingua, QStringLiteral("Descrizione"));
          // A translation row with a blank text leaves the article's description in place.
          if (!tradotta.isEmpty()) SetTesto(dsRigo, QStringLiteral("Descrizione"), tradotta);
        }
      }
      // The unit has to be settled before the conversion factor, which is proposed for this
      // article and unit together.
      if (TestoCampo(dsRigo, QStringLiteral("IdUm")).isEmpty())
        SetTesto(dsRigo, QStringLiteral("IdUm"), BMag().ProponiIdUmPref(Tipo, prodotto, articoli));
      const long double fattore = NumeroCampo(dsRigo, QStringLiteral("FattConvProd"));
      // Both 0 and 1 count as not set: a factor of 12 on the row is kept, while a 1 is proposed
      // anew.
      if (ConfrontaValori(6, fattore, 0) == 0 || ConfrontaValori(6, fattore, 1) == 0)
        SetValore(dsRigo, QStringLiteral("FattConvProd"),
                  BMag().ProponiFattConvProd(prodotto, TestoCampo(dsRigo, QStringLiteral("IdUm"))));
      // A head exemption always replaces the row's VAT code.
      articolo();
      // Repositions nothing itself: it relies on the call just above to have put the table on the
      // article that is passed on below.
      if (!TestoCampo(dsTesta, QStringLiteral("IdEsenzione")).isEmpty() ||
          TestoCampo(dsRigo, QStringLiteral("IdIva")).isEmpty()) {
        // The row type can still be 0 here, because step 8 assigns it later. A type that should
        // influence the VAT code must be on the row beforehand.
        const int tipoRigo = InteroCampo(dsRigo, QStringLiteral("TipoRigo"));
        // The code is chosen in two stages: first from head and article, then passed through
        // AssegnaCodiceIva with the row type and the document kind.
        const QString iva = SBas().GetIdIvaRigoDoc(Tipo, tipoRigo, dsTesta, articoli, prodotto, false);
        SetTesto(dsRigo, QStringLiteral("IdIva"), SBas().AssegnaCodiceIva(iva, tipoRigo, Tipo));
      }
      // The VAT helpers were given the article table, so it is positioned again before the revenue
      // type, labour and packaging are read.
      articolo();
      if (TestoCampo(dsRigo, QStringLiteral("IdTipoRicavo")).isEmpty())
        SetTesto(dsRigo, QStringLiteral("IdTipoRicavo"), TestoCampo(articoli, QStringLiteral("IdTipoRicavo")));
      // Copied only where the row has this field and it holds 0.
      if (ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("PercManodopera")), 0) == 0 &&
          HaCampo(dsRigo, QStringLiteral("PercManodopera")))
        SetValore(dsRigo, QStringLiteral("PercManodopera"), NumeroCampo(articoli, QStringLiteral("PercManodopera")));
      const QString imballo = TestoCampo(articoli, QStringLiteral("IdImballo"));
      // The article's packaging replaces the row's, but a blank one on the article leaves the row
      // as it is.
      if (!imballo.isEmpty()) SetTesto(dsRigo, QStringLiteral("IdImballo"), imballo);
      const long double perImballo = NumeroCampo(articoli, QStringLiteral("QtaImballo"));
      // The quantity per package follows the same rule: it overwrites the row's when it is in use
      // and the article has one other than 0.
      if (UsaQtaImballo() && ConfrontaValori(6, perImballo, 0) != 0)
        SetValore(dsRigo, QStringLiteral("QtaImballo"), perImballo);
    }
    // 5.
    SetGiorno(dsRigo, QStringLiteral("DataDocumento"), Giorno(dsTesta, QStringLiteral("DataDocumento")));
    // 6. counterpart and the customer's own article code
    QString tipoConto, conto;
    // 1 selects the supplier's fields and any other value the customer's. The pair of type and
    // code read here is also the key of the search just below.
    if (TipoCF == 1) {
      tipoConto = TestoCampo(dsTesta, QStringLiteral("IdFornitoreTp"));
      conto = TestoCampo(dsTesta, QStringLiteral("IdFornitore"));
      SetTestoSeEsiste(dsRigo, QStringLiteral("IdFornitoreTp"), tipoConto);
      SetTestoSeEsiste(dsRigo, QStringLiteral("IdFornitore"), conto);
    } else {
      tipoConto = TestoCampo(dsTesta, QStringLiteral("IdClienteTp"));
      conto = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
      SetTesto(dsRigo, QStringLiteral("IdClienteTp"), tipoConto);
      SetTesto(dsRigo, QStringLiteral("IdCliente"), conto);
    }
    // The search is by article and counterpart together, so a customer's code is never taken from
    // another customer's entry.
    if (!prodotto.isEmpty() && base.lkArticoliCF->Locate(QStringLiteral("IdProdotto;IdContoTp;IdConto;FlUtilizzo"),
                                                         QVariantList{prodotto, tipoConto, conto, 0})) {
      // The counterpart's code replaces DsCodProdotto even when the row had one. Its description
      // is used only if neither the row nor the article gave any.
      SetTesto(dsRigo, QStringLiteral("DsCodProdotto"), TestoCampo(base.lkArticoliCF, QStringLiteral("DsCodProdotto")));
      if (TestoCampo(dsRigo, QStringLiteral("Descrizione")).isEmpty())
        SetTesto(dsRigo, QStringLiteral("Descrizione"), TestoCampo(base.lkArticoliCF, QStringLiteral("DsProdotto")));
    }
    // 7.
    SetIntero(dsRigo, QStringLiteral("IdDestinazione"), InteroCampo(dsTesta, QStringLiteral("IdDestinazione")));
    // 8. row type
    if (InteroCampo(dsRigo, QStringLiteral("TipoRigo")) == 0) {
      // A type is derived only for rows that come without one. No article: neither quantity nor
      // price gives a descriptive row, price alone an expense, both a non-product row. With an
      // article: quantity and price give a product row, so 10 pieces at 3.50 go to
      // TrovaTipoRigoProdotto and 10 pieces at 0 to TrovaTipoRigoClasse1.
      const bool conQta = ConfrontaValori(6, NumeroCampo(dsRigo, campoQta), 0) != 0;
      const bool conPrezzo = ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Prezzo")), 0) != 0;
      QString elenco;
      int tipoRigo = 0;
      // Cleared for the two cases without a match: quantity alone without article, and an article
      // without quantity. Their type stays 0 and is left to ControllaRigoBase to judge.
      bool assegna = true;
      if (prodotto.isEmpty()) {
        if (!conQta && !conPrezzo)
          tipoRigo = TrovaTipoRigoDescrittivo(Tipo, QString(), elenco);
        else if (!conQta && conPrezzo)
          tipoRigo = TrovaTipoRigoSpese(Tipo, QString(), elenco);
        else if (conQta && conPrezzo)
          tipoRigo = TrovaTipoRigoNonProdotto(Tipo, QString(), elenco);
        else
          assegna = false;
      } else if (conQta) {
        tipoRigo =
            conPrezzo ? TrovaTipoRigoProdotto(Tipo, QString(), elenco) : TrovaTipoRigoClasse1(Tipo, QString(), elenco);
      } else {
        assegna = false;
      }
      if (assegna) SetIntero(dsRigo, QStringLiteral("TipoRigo"), tipoRigo);
    }
    // 9. price from the price lists (no driver of this system asks for it)
    if (AssegnaPrezzo && ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Prezzo")), 0) == 0) {
      // A failed price search must not cost the whole row: it runs under its own savepoint, and an
      // ordinary error ends with price 0 and the completion going on.
      try {
        importsupport::SottoSavepoint(Database(), QStringLiteral("EnginePrezzo"), [&] {
          int contratto = 0, flQuantita = 0;
          TDatiListino listino;
          Bbas().AssegnaPrezzoRigoDoc(dsTesta, dsRigo, articoli, Tipo, 0, 0, contratto, flQuantita, listino);
        });
      } catch (const EAbort&) {
        // An abort is passed on. This handler stands first so that the general one below cannot
        // turn it into a price of 0.
        throw;
      } catch (const std::exception&) {
        // Edit mode is asked for again because the interrupted call may have left the row in
        // another state.
        InModifica(dsRigo);
        SetValore(dsRigo, QStringLiteral("Prezzo"), 0);
      }
    }
    // 10. amounts
    CalcolaImportiRigo(Database(), Tipo, dsTesta, dsRigo);
    // 11. commissions of customer documents
    if (TipoCF == 0) {
      // Runs after the amounts because ProvvigioniRigo takes its base from ControvaloreNN, which
      // CalcolaImportiRigo has just written.
      TDMIBPra& pra = BPra();
      QString agente1, agente2;
      // The setting decides whether agents belong to the row or to the head. Either way both
      // agents are loaded into ProvvInfo, the member that ProvvigioniRigo reads, so data of the
      // previous row's agents must be replaced first.
      if (ProvvInfo.FlAgentiRigo) {
        agente1 = TestoCampo(dsRigo, QStringLiteral("IdAgente1"));
        agente2 = TestoCampo(dsRigo, QStringLiteral("IdAgente2"));
        const QString cliente = TestoCampo(dsTesta, QStringLiteral("IdCliente"));
        const int dest = InteroCampo(dsTesta, QStringLiteral("IdDestinazione"));
        const DayNumber data = Giorno(dsTesta, QStringLiteral("DataDocumento"));
        // Each agent is looked for in three places: the row, then the rules for customer, article,
        // destination and date, then the head.
        if (agente1.isEmpty()) {
          agente1 = pra.CalcoloIdAgente(cliente, prodotto, dest, 1, data, false);
          if (agente1.isEmpty()) agente1 = TestoCampo(dsTesta, QStringLiteral("IdAgente1"));
        }
        if (agente2.isEmpty()) {
          agente2 = pra.CalcoloIdAgente(cliente, prodotto, dest, 2, data, false);
          if (agente2.isEmpty()) agente2 = TestoCampo(dsTesta, QStringLiteral("IdAgente2"));
        }
        pra.InizializzaProvvAgente(1, agente1, ProvvInfo);
        pra.InizializzaProvvAgente(2, agente2, ProvvInfo);
        // Written back even when unchanged, so that AggiornaDatiRigheBase can later read the
        // agents from the row without searching again.
        SetTesto(dsRigo, QStringLiteral("IdAgente1"), agente1);
        SetTesto(dsRigo, QStringLiteral("IdAgente2"), agente2);
      } else {
        pra.InizializzaProvvAgente(1, TestoCampo(dsTesta, QStringLiteral("IdAgente1")), ProvvInfo);
        pra.InizializzaProvvAgente(2, TestoCampo(dsTesta, QStringLiteral("IdAgente2")), ProvvInfo);
      }
      // One valid agent is enough to compute; with none the row's commissions stay as they are.
      if (ProvvInfo.Agente1.FLValida || ProvvInfo.Agente2.FLValida) {
        long double p1 = 0, p2 = 0;
        ProvvigioniRigo(Tipo, dsTesta, dsRigo, p1, p2);
        // A commission already on the row is kept: with 5 on the row and 3 computed, 5 stays. Only
        // a 0 is filled, and each of the two is decided on its own.
        if (ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Provvigione1")), 0) == 0)
          SetValore(dsRigo, QStringLiteral("Provvigione1"), p1);
        if (ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Provvigione2")), 0) == 0)
          SetValore(dsRigo, QStringLiteral("Provvigione2"), p2);
      }
      // With agents managed on the head, the row takes the head's agents in place of its own.
      if (!ProvvInfo.FlAgentiRigo) {
        SetTesto(dsRigo, QStringLiteral("IdAgente1"), TestoCampo(dsTesta, QStringLiteral("IdAgente1")));
        SetTesto(dsRigo, QStringLiteral("IdAgente2"), TestoCampo(dsTesta, QStringLiteral("IdAgente2")));
      }
    }
    // 12. accounts
    if (TestoCampo(dsRigo, QStringLiteral("IdConto")).isEmpty() && !ImpostaContiRigoDoc(Tipo, dsTesta, dsRigo))
      return false;
    // 13. analytic data
    if ((Tipo == tdDDT || Tipo == tdFAT) && GesAnaliticaRighe()) AssegnaAnaliticaRigo(Tipo, dsTesta, dsRigo);
    // 14.
    CalcolaPesiVolumeRigo(Tipo, dsRigo, campoQta);
    // Reached only when the row has an account or one could be assigned. Otherwise the step has
    // already answered false, before the analytic data and the weights.
    return true;
  });
}

bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo) {
  return Passo([&] {
    TDMIBase& base = Base();
    // 991: an invoice whose ordinary rows skip their VAT checks.
    const bool ricevuta = Tipo == 991;
    // From here on a 991 is handled as kind 1 for row types, quantity field and checks; only the
    // VAT test of ordinary rows still looks at the original kind.
    const int tipo = ricevuta ? 1 : Tipo;
    bool risultato = true;
    // Collects instead of stopping: each problem is shown, the result turns false and the checks
    // go on.
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    const int tipoRigo = InteroCampo(dsRigo, QStringLiteral("TipoRigo"));
    const TTipoRigoDoc* tr = TrovaTipoRigoDoc(tipo, QString(), tipoRigo);
    // The one early exit: the row type decides which checks apply, so without it nothing further
    // can be judged.
    if (!tr) {
      errore(QStringLiteral("Tipo rigo non valido <%1>").arg(tipoRigo));
      return false;
    }
    const QString campoQta = CampoQuantitaRigo(tipo);
    const bool agentiRigo = ProvvInfo.FlAgentiRigo;
    // With the value 2 the warehouse of the row is not checked.
    const int tipoMagazzini = Configurazione(Database()).BBAS01()->FlTipoMagazzini();

    auto ctrlIva = [&] {
      const QString iva = TestoCampo(dsRigo, QStringLiteral("IdIva"));
      if (iva.isEmpty() || !base.lkAliquoteIva->Locate(QStringLiteral("IdIva"), iva))
        errore(QStringLiteral("Codice Iva errato <") + iva + QStringLiteral(">"));
    };
    auto ctrlRicavo = [&] {
      const QString ricavo = TestoCampo(dsRigo, QStringLiteral("IdTipoRicavo"));
      if (ricavo.isEmpty() || !base.lkTipiRicavo->Locate(QStringLiteral("IdTipoRicavo"), ricavo))
        errore(QStringLiteral("Tipo ricavo errato <") + ricavo + QStringLiteral(">"));
    };
    auto ctrlConto = [&] {
      TXField* conto = Campo(dsRigo, QStringLiteral("IdConto"));
      // An account can be known and still be refused, because its validity is judged at the
      // document's date.
      if (!ControllaValoreObsoleto(base.lkConti, conto, false, false, Giorno(dsTesta, QStringLiteral("DataDocumento")),
                                   QStringLiteral("IdConto")))
        errore(QStringLiteral("Conto di ricavo non valido <") + conto->AsString() + QStringLiteral(">"));
      // Analytic data that fails the test refuses the row too, without a further message from
      // here.
      if (!ControllaAnaliticaRigoDoc(dsRigo, false, true)) risultato = false;
    };
    auto ctrlAgenti = [&] {
      // Both agents are tested through the numbered field names IdAgente1 and IdAgente2, again at
      // the document's date.
      for (int i = 1; i <= 2; ++i) {
        TXField* agente = Campo(dsRigo, QStringLiteral("IdAgente%1").arg(i));
        if (!ControllaValoreObsoleto(base.lkAgenti, agente, true, false,
                                     Giorno(dsTesta, QStringLiteral("DataDocumento")), QStringLiteral("IdAgente")))
          errore(QStringLiteral("Agente %1 non valido <").arg(i) + agente->AsString() + QStringLiteral(">"));
      }
      // A commission needs someone to receive it: Provvigione1 at 5 with a blank IdAgente1 is
      // refused, while a blank agent with commission 0 passes this test.
      if (TestoCampo(dsRigo, QStringLiteral("IdAgente1")).isEmpty() &&
          ConfrontaValori(2, NumeroCampo(dsRigo, QStringLiteral("Provvigione1")), 0) != 0)
        errore(QStringLiteral("E' necessario indicare il primo agente"));
      if (TestoCampo(dsRigo, QStringLiteral("IdAgente2")).isEmpty() &&
          ConfrontaValori(2, NumeroCampo(dsRigo, QStringLiteral("Provvigione2")), 0) != 0)
        errore(QStringLiteral("E' necessario indicare il secondo agente"));
    };

    // Product rows get the full set of checks and other rows a shorter one. A descriptive row
    // (class 2) that is not a product enters neither branch nor the VAT tests at the end, so a
    // known type is all it needs.
    if (tr->FlProdotto) {
      // 2. product rows
      const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
      if (prodotto.isEmpty() || !base.lkArticoli->Locate(QStringLiteral("IdProdotto"), prodotto))
        errore(QStringLiteral("Codice prodotto errato <") + prodotto + QStringLiteral(">"));
      QString msg;
      // The text of the message comes from the unit check itself, through msg.
      if (!BMag().ValidaIdUmProdotto(prodotto, TestoCampo(dsRigo, QStringLiteral("IdUm")), msg, 2, false, false))
        errore(msg);
      if (TipoCF != 2) ctrlIva();
      // Offers (kind 4) skip the revenue type, the warehouse and the account, while the VAT code,
      // the quantity and the agents are checked for them as well.
      if (tipo != 4 && TipoCF != 2 && FlGesContropart) ctrlRicavo();
      if (ConfrontaValori(6, NumeroCampo(dsRigo, campoQta), 0) == 0)
        errore(QStringLiteral("Quantità non presente sul rigo"));
      if (tipo != 4 && tipoMagazzini != 2) {
        const int magazzino = InteroCampo(dsRigo, QStringLiteral("IdMagazzino"));
        if (!base.lkMagazzini->Locate(QStringLiteral("IdMagazzino"), magazzino))
          errore(QStringLiteral("Codice magazzino errato <%1>").arg(magazzino));
      }
      if (tipo != 4 && TipoCF != 2) ctrlConto();
      if (TipoCF != 2 && agentiRigo) ctrlAgenti();
    } else if (tr->FlClasseRigo != 2) {
      // 3. other rows that are not descriptive
      if (ConfrontaValori(6, NumeroCampo(dsRigo, campoQta), 0) == 0) errore(QStringLiteral("Quantità non corretta"));
      // The same exceptions as for product rows, but without article, unit and warehouse.
      if (TipoCF != 2) {
        ctrlIva();
        if (tipo != 4 && FlGesContropart) ctrlRicavo();
        if (tipo != 4) ctrlConto();
        if (agentiRigo) ctrlAgenti();
      }
    }
    // 5./6. VAT code against the row class
    if (TipoCF != 2 && TestoCampo(dsTesta, QStringLiteral("IdEsenzione")).isEmpty()) {
      // Not reached when the head has an exemption: CompletaRigoBase then derives the row's code
      // from it, and the match between code and row class no longer applies.
      const QString iva = TestoCampo(dsRigo, QStringLiteral("IdIva"));
      const int classe = tr->FlClasseRigo;
      // Ordinary rows must not use a code reserved for gifts, that is one with FlOmaggio other
      // than 0. For a 991 this test is skipped, and classes 0 and 3 match no other branch.
      if ((classe == 0 || classe == 3) && !ricevuta) {
        if (iva.isEmpty() || !base.lkAliquoteIva->Locate(QStringLiteral("IdIva"), iva))
          errore(QStringLiteral("Codice Iva errato <") + iva + QStringLiteral(">"));
        else if (InteroCampo(base.lkAliquoteIva, QStringLiteral("FlOmaggio")) != 0)
          errore(QStringLiteral("Codice Iva non coerente (valido solo per righe omaggio) <") + iva +
                 QStringLiteral(">"));
      } else if (classe == 1 || classe == 4 || classe == 5) {
        if (iva.isEmpty() || !base.lkAliquoteIva->Locate(QStringLiteral("IdIva"), iva)) {
          errore(QStringLiteral("Codice Iva errato <") + iva + QStringLiteral(">"));
        } else {
          const int omaggio = InteroCampo(base.lkAliquoteIva, QStringLiteral("FlOmaggio"));
          // Gift rows need the code of their own sort: FlOmaggio 1 for classes 1 and 4, and 2 for
          // class 5. A class 5 row with a code marked 1 is therefore refused.
          if (omaggio != (classe == 5 ? 2 : 1))
            errore(QStringLiteral("Codice Iva non valido per omaggi <") + iva + QStringLiteral(">"));
        }
      }
    }
    return risultato;
  });
}

// A single detail needs no update of its own, since AggiornaDatiRigheBase recomputes the whole row
// once its details are stored.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliBase(int, TDataSet*, TDataSet*, TDataSet*) { return true; }

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheBase(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo) {
  return Passo([&] {
    const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
    // Rows not sold by details keep the amounts from CompletaRigoBase; they are answered as done
    // without being edited or posted.
    if (prodotto.isEmpty() || !Bbas().MBASTestProdotto(1, prodotto)) return true;
    InModifica(dsRigo);
    // The amounts come from the details stored for the row.
    CalcolaImportiRigo(Database(), Tipo, dsTesta, dsRigo);
    // Commissions are redone only for these kinds and only for a customer account, whose type is
    // compared without regard to case.
    if ((Tipo == 0 || Tipo == 1 || Tipo == 2 || Tipo == 4 || Tipo == 6) &&
        TestoCampo(dsTesta, QStringLiteral("IdClienteTp")).compare(QLatin1String("CL"), Qt::CaseInsensitive) == 0) {
      TDMIBPra& pra = BPra();
      // The agents are read from where CompletaRigoBase left them, row or head, and are not
      // searched for again.
      const bool perRigo = ProvvInfo.FlAgentiRigo;
      pra.InizializzaProvvAgente(1, TestoCampo(perRigo ? dsRigo : dsTesta, QStringLiteral("IdAgente1")), ProvvInfo);
      pra.InizializzaProvvAgente(2, TestoCampo(perRigo ? dsRigo : dsTesta, QStringLiteral("IdAgente2")), ProvvInfo);
      if (ProvvInfo.Agente1.FLValida || ProvvInfo.Agente2.FLValida) {
        long double p1 = 0, p2 = 0;
        ProvvigioniRigo(Tipo, dsTesta, dsRigo, p1, p2);
        // Here the computed commissions replace the stored ones, because the amounts under them
        // have changed. If either differs both are written: stored 4 and 2 against computed 5 and
        // 2 rewrites the pair.
        if (ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Provvigione1")), p1) != 0 ||
            ConfrontaValori(6, NumeroCampo(dsRigo, QStringLiteral("Provvigione2")), p2) != 0) {
          SetValore(dsRigo, QStringLiteral("Provvigione1"), p1);
          SetValore(dsRigo, QStringLiteral("Provvigione2"), p2);
        }
      }
    }
    // Unlike the completion, this step posts the row itself, also when only the amounts were set.
    dsRigo->Post();
    return true;
  });
}

// Two things must be done before this call: CalcolaImportiRigo for the row's amounts, and
// InizializzaProvvAgente for both agents, whose data is read from ProvvInfo.
void TFXzqvAgentiDMGeneraDocumenti::ProvvigioniRigo(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, long double& p1,
                                                    long double& p2) {
  TParamCalcolaProvvDoc param;
  param.TipoDocumento = Tipo;
  param.DsTestaDoc = dsTesta;
  param.DsRigheDoc = dsRigo;
  // The commission base is the last of the six row amounts, ControvaloreNN.
  param.ControValore = NumeroCampo(dsRigo, QStringLiteral("ControvaloreNN"));
  // The calculation also gives back a third commission; the rows handled here use two, so it is
  // dropped.
  long double p3 = 0;
  BPra().CalcoloProvvigioniDocumenti(param, ProvvInfo, p1, p2, p3);
}
