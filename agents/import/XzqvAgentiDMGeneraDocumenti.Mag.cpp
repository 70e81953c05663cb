// The stock-movement steps (kind 99): the movement is filled and checked
// here, without the shared head and row operations; its protocol comes from
// the stock year, each row is priced by its causal's valuation rule and
// moves stock levels, parcels and batch balances as it is written.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Prices.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

#include <cmath>

using namespace generadoc;

namespace {

// Compared at six decimals rather than exactly, so that a tiny remainder of floating-point
// arithmetic is not taken for a price, a discount or a quantity that was really entered.
bool Zero(long double v) { return ConfrontaValori(6, v, 0) == 0; }

// A missing lookup counts as not found. On success the lookup is left standing on the row, and
// callers read its fields right afterwards.
bool Trova(TDataSet* lookup, const QString& campi, const QVariant& valori) {
  return lookup && lookup->Locate(campi, valori);
}
// Besides answering, this moves the shared lkCausMagaz to the causal. Fields of a causal found
// earlier must therefore be read before the next call.
bool TrovaCausale(const QString& causale) {
  return !causale.isEmpty() && Trova(Base().lkCausMagaz, QStringLiteral("IdCausale"), causale);
}
// Leaves lkArticoli on the article, which ScontiArticolo and the reads of cost, price and unit
// depend on.
bool TrovaArticolo(const QString& prodotto) {
  return !prodotto.isEmpty() && Trova(Base().lkArticoli, QStringLiteral("IdProdotto"), prodotto);
}

// A field missing from either dataset is skipped, so one list of names serves heads and rows with
// different columns. An existing value of the row is overwritten; where the row's own value should
// win, the caller tests it first.
void CopiaDallaTesta(TDataSet* testa, TDataSet* rigo, const char* nome) {
  const QString n = QString::fromLatin1(nome);
  if (HaCampo(testa, n) && HaCampo(rigo, n)) CopiaValore(testa, n, rigo, n);
}

// The discounts of the article's row (the lookup stands on it).
void ScontiArticolo(TDataSet* rigo) {
  TDataSet* a = Base().lkArticoli;
  Bbas().AssegnaSconti(rigo, QStringLiteral("Sconto"), NumeroCampo(a, QStringLiteral("Sconto1")),
                       NumeroCampo(a, QStringLiteral("Sconto2")), NumeroCampo(a, QStringLiteral("Sconto3")),
                       NumeroCampo(a, QStringLiteral("Sconto4")), NumeroCampo(a, QStringLiteral("Sconto5")), false);
}
// Writes the same five discounts as ScontiArticolo, so whichever of the two runs last decides what
// the row keeps.
void ScontiListino(TDataSet* rigo, const TDatiListino& d) {
  Bbas().AssegnaSconti(rigo, QStringLiteral("Sconto"), d.Sconto1, d.Sconto2, d.Sconto3, d.Sconto4, d.Sconto5, false);
}

// The price-list parameters every look-up of a row shares: the head's
// counterparty, currency and agent, the row's product and quantity.
TXParamLeggiPrezzoListino ParametriListino(TDataSet* testa, TDataSet* rigo) {
  // Callers add what differs between look-ups: unit, conversion factor and class for the
  // counterparty's price, or the causal's list and a class for the valuation price. The head's
  // exchange rate and the row's quantity must be in place before this is called.
  TXParamLeggiPrezzoListino p;
  p.Inizializza();
  p.IdContoTp = TestoCampo(testa, QStringLiteral("IdContoTp"));
  p.IdConto = TestoCampo(testa, QStringLiteral("IdConto"));
  p.IdDestinazione = InteroCampo(testa, QStringLiteral("IdDestinazione"));
  p.IdDivisa = TestoCampo(testa, QStringLiteral("IdDivisa"));
  p.Cambio = NumeroCampo(testa, QStringLiteral("Cambio"));
  p.IdAgente = TestoCampo(testa, QStringLiteral("IdAgente1"));
  p.IdProdotto = TestoCampo(rigo, QStringLiteral("IdProdotto"));
  p.Quantita = NumeroCampo(rigo, QStringLiteral("Quantita"));
  p.DataTest = Giorno(testa, QStringLiteral("DataDocumento"));
  p.FlTipoRicerca = 1;
  return p;
}

// A price-list look-up whose failure is absorbed: under a savepoint, so a
// failing statement does not abort a PostgreSQL transaction; false when it
// failed (DatiListino then holds nothing).
bool LeggiListinoAssorbendo(TXDatabase& db, const TXParamLeggiPrezzoListino& p, TDatiListino& dati) {
  // The read goes into a second structure that is copied only on success. A look-up that fails
  // halfway thus leaves dati in its initial state and not partly filled.
  dati.Inizializza();
  TDatiListino letti;
  letti.Inizializza();
  const bool ok = db.RunIgnoringErrors([&] { Bbas().LeggiPrezzoSconti(p, letti); });
  if (ok) dati = letti;
  return ok;
}

}  // namespace

// The order is fixed by what each part needs: the movement date gives the stock year, the year
// gives the protocol, and both give the reference, so year 2024 and protocol 15 make "2024/15". A
// year or protocol that cannot be found makes the result false, but the rest of the head is still
// filled. The protocol comes from BMag, so the second dataset is not used.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaMAG(TDataSet* dsTesta, TDataSet*, QString& RifDoc, bool AggScontiT) {
  RifDoc.clear();
  return Passo([&] {
    bool risultato = true;
    TXZT4Config& cfg = Configurazione(Database());
    if (Giorno(dsTesta, QStringLiteral("DataMovimento")) == 0) {
      SetGiorno(dsTesta, QStringLiteral("DataMovimento"), dayNumberFromDate(DatiUtenteCorrente().Data));
    }
    // The whole part of a day number is the day and the fraction the time, so 45292.75 becomes
    // 45292. Year, protocol, default document date and competence all start from this value.
    const DayNumber dataMov = std::floor(Giorno(dsTesta, QStringLiteral("DataMovimento")));
    // A stock year that came with the head is kept; only a missing one is looked up from the
    // movement date.
    if (InteroCampo(dsTesta, QStringLiteral("Esercizio")) == 0) {
      int esercizio = 0;
      if (BMag().TrovaEsercizioDallaData(dataMov, esercizio, true, true, true)) {
        SetIntero(dsTesta, QStringLiteral("Esercizio"), esercizio);
      } else {
        risultato = false;
      }
    }
    // Read back from the head so that a supplied year and one just found are treated alike. When
    // it is still 0 no protocol is asked for, and ControllaTestaMAG reports the missing year.
    const int esercizio = InteroCampo(dsTesta, QStringLiteral("Esercizio"));
    if (esercizio > 0) {
      // Always a new number: a protocol that came with the head is replaced.
      int protocollo = 0;
      if (!BMag().SetProtocolloMagazzino(esercizio, dataMov, protocollo)) risultato = false;
      SetIntero(dsTesta, QStringLiteral("Protocollo"), protocollo);
    }
    const int protocollo = InteroCampo(dsTesta, QStringLiteral("Protocollo"));
    if (protocollo > 0) RifDoc = QString::number(esercizio) + QLatin1Char('/') + QString::number(protocollo);
    if (Giorno(dsTesta, QStringLiteral("DataDocumento")) == 0)
      SetGiorno(dsTesta, QStringLiteral("DataDocumento"), dataMov);
    // The competence of the head always follows the movement date, replacing any year or month
    // that came with it. Rows work out their own from DataCompetenza.
    const QDate data = dateFromDayNumber(dataMov);
    SetIntero(dsTesta, QStringLiteral("AnnoCompetenza"), data.year());
    SetIntero(dsTesta, QStringLiteral("MeseCompetenza"), data.month());
    // The default is stored as text. If it is empty or not a number the warehouse becomes 0, which
    // ControllaTestaMAG then refuses. With FlTipoMagazzini at 2 no default is proposed.
    if (cfg.GetBBAS01()->FlTipoMagazzini() != 2 && InteroCampo(dsTesta, QStringLiteral("IdMagazzino1")) == 0) {
      QString valore;
      LeggiValoreDefault(QStringLiteral("IdMagazzino"), valore);
      bool numero = false;
      const int magazzino = valore.trimmed().toInt(&numero);
      SetIntero(dsTesta, QStringLiteral("IdMagazzino1"), numero ? magazzino : 0);
    }
    if (InteroCampo(dsTesta, QStringLiteral("IdOperatore")) == 0) {
      SetIntero(dsTesta, QStringLiteral("IdOperatore"), DatiUtenteCorrente().IdUtente);
    }

    // The counterparty of a customer or supplier causal.
    TDataSet* controparte = nullptr;
    // The -1 stands for an unknown causal, so neither the customers nor the suppliers are searched
    // and the head takes nothing from a counterparty. Classes other than 1 and 2 have no
    // counterparty either.
    int classe = -1;
    if (TrovaCausale(TestoCampo(dsTesta, QStringLiteral("IdCausale")))) {
      classe = InteroCampo(Base().lkCausMagaz, QStringLiteral("FlClasse"));
      if (classe == 1) controparte = Base().lkClienti;
      if (classe == 2) controparte = Base().lkFornitori;
    }
    const QString conto = TestoCampo(dsTesta, QStringLiteral("IdConto"));
    if (controparte && !conto.isEmpty() && controparte->Locate(QStringLiteral("IdConto"), conto)) {
      // Currency and agents are only filled where the head has none, so imported values win.
      // Agents are taken for customer causals only.
      if (TestoCampo(dsTesta, QStringLiteral("IdDivisa")).isEmpty()) {
        SetTesto(dsTesta, QStringLiteral("IdDivisa"), TestoCampo(controparte, QStringLiteral("IdDivisa")));
      }
      if (classe == 1) {
        for (const char* agente : {"IdAgente1", "IdAgente2"}) {
          const QString n = QString::fromLatin1(agente);
          if (TestoCampo(dsTesta, n).isEmpty()) SetTesto(dsTesta, n, TestoCampo(controparte, n));
        }
      }
      // Each discount is judged on its own: a head with 10, 0, 0 and a counterparty with 5, 3, 0
      // ends with 10, 3, 0.
      if (AggScontiT) {
        for (int i = 1; i <= 5; ++i) {
          const QString n = QStringLiteral("Sconto%1").arg(i);
          if (Zero(NumeroCampo(dsTesta, n)) && HaCampo(controparte, n))
            SetValore(dsTesta, n, NumeroCampo(controparte, n));
        }
      }
    }

    // Comes last so that it works on the final currency, including one just taken from the
    // counterparty.
    CambioTesta(dsTesta, dataMov);
    return risultato;
  });
}

// Like the other checks, this goes through all its tests and reports each problem instead of
// stopping at the first. It expects the values set by CompletaTestaMAG, and the one thing it
// changes in the head is an agent that does not exist.
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaMAG(TDataSet* dsTesta) {
  return Passo([&] {
    bool risultato = true;
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    TDMIBase& base = Base();
    const DayNumber dataMov = std::floor(Giorno(dsTesta, QStringLiteral("DataMovimento")));
    if (InteroCampo(dsTesta, QStringLiteral("Esercizio")) == 0) errore(QStringLiteral("Esercizio non presente"));
    if (InteroCampo(dsTesta, QStringLiteral("Protocollo")) == 0)
      errore(QStringLiteral("Protocollo movimento non calcolato"));

    // The protocol-date test of the movement date.
    auto ControllaProtocolliMagazzino = [&]() {
      if (BMag().ControllaDataMovimento(dataMov, true, false)) return true;
      Avviso(
          QStringLiteral("Protocolli di magazzino non trovati per la data specificata <%1>").arg(TestoGiorno(dataMov)));
      return false;
    };
    // A refused date gives two messages: the lambda explains that the protocols are missing, then
    // errore names the date and fails the head. The lambda alone does not change the result.
    if (!ControllaProtocolliMagazzino()) {
      errore(QStringLiteral("Data registrazione non valida <%1>").arg(TestoGiorno(dataMov)));
    }

    const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    // Stays at -1 when the causal is unknown, which switches off the tests below that depend on
    // the class, so that one wrong causal does not bring a string of further messages.
    int classe = -1;
    if (!TrovaCausale(causale)) {
      errore(QStringLiteral("Causale di magazzino non valida <") + causale + QStringLiteral(">"));
    } else {
      classe = InteroCampo(base.lkCausMagaz, QStringLiteral("FlClasse"));
      // Class 9, or any FlUtilizzo other than 0, bars the causal from use here. The class remains
      // set, so the other tests still run and report their own problems.
      if (classe == 9 || InteroCampo(base.lkCausMagaz, QStringLiteral("FlUtilizzo")) != 0) {
        errore(QStringLiteral("Causale di magazzino non utilizzabile <") + causale + QStringLiteral(">"));
      }
    }
    const int mag1 = InteroCampo(dsTesta, QStringLiteral("IdMagazzino1"));
    const int mag2 = InteroCampo(dsTesta, QStringLiteral("IdMagazzino2"));
    // Class 4 moves goods between two warehouses, so the second must be present and differ from
    // the first. If both are 0, both messages appear.
    if (classe == 4) {
      if (mag2 == 0) {
        errore(QStringLiteral("Il movimento prevede il passaggio fra depositi e non è presente il magazzino 2"));
      }
      if (mag1 == mag2) errore(QStringLiteral("Il magazzino di origine è uguale al magazzino di destinazione"));
    }
    const QString conto = TestoCampo(dsTesta, QStringLiteral("IdConto"));
    // The empty account is tested first, so TestContoTp is only asked about a code that is
    // present. Class 1 looks among the customers and, below, class 2 among the suppliers; other
    // classes may have no account.
    if (classe == 1 && (conto.isEmpty() ||
                        !Bbas().TestContoTp(base.lkClienti, base.lkStatoConti, conto, QStringLiteral("CL"), 9, 0))) {
      errore(QStringLiteral("Codice cliente non valido <") + conto + QStringLiteral(">"));
    }
    if (classe == 2 && (conto.isEmpty() ||
                        !Bbas().TestContoTp(base.lkFornitori, base.lkStatoConti, conto, QStringLiteral("FO"), 9, 0))) {
      errore(QStringLiteral("Codice fornitore non valido <") + conto + QStringLiteral(">"));
    }
    // Warehouse 1 is required for every movement, while warehouse 2 is checked only when given;
    // its absence matters for class 4 alone.
    if (mag1 == 0 || !Trova(base.lkMagazzini, QStringLiteral("IdMagazzino"), mag1)) {
      errore(QStringLiteral("Magazzino 1 non valido <%1>").arg(mag1));
    }
    if (mag2 != 0 && !Trova(base.lkMagazzini, QStringLiteral("IdMagazzino"), mag2)) {
      errore(QStringLiteral("Magazzino 2 non valido <%1>").arg(mag2));
    }
    // Whole days are compared, so a document at 45292.6 passes with a movement at 45292.4 of the
    // same day. Only a document dated on a later day than the movement is refused.
    const DayNumber dataDoc = std::floor(Giorno(dsTesta, QStringLiteral("DataDocumento")));
    if (dataDoc > dataMov) {
      errore(QStringLiteral("Data movimento <%1> inferiore a data documento <%2>")
                 .arg(TestoGiorno(dataMov), TestoGiorno(dataDoc)));
    }
    const int destinazione = InteroCampo(dsTesta, QStringLiteral("IdDestinazione"));
    // A destination number is looked up together with the account type and the account, so the
    // same number under another account does not count. Zero means no destination.
    if (destinazione != 0 &&
        !Trova(base.lkDestinazioni, QStringLiteral("IdContoTp;IdConto;IdDestinazione"),
               QVariant(QVariantList{TestoCampo(dsTesta, QStringLiteral("IdContoTp")), conto, destinazione}))) {
      errore(QStringLiteral("Codice destinazione non valido <%1>").arg(destinazione));
    }
    if (classe == 1) {
      // An unknown agent is cleared with a warning; the movement still passes.
      for (int i = 1; i <= 2; ++i) {
        // The agent is cleared in the head itself, and CompletaRigoMAG may copy the head's agents
        // to the rows, so a row completed after this check does not inherit the unknown code.
        const QString campo = QStringLiteral("IdAgente%1").arg(i);
        const QString agente = TestoCampo(dsTesta, campo);
        if (!agente.isEmpty() && !Trova(base.lkAgenti, QStringLiteral("IdAgente"), agente)) {
          Avviso(QStringLiteral("Agente %1 <%2> inesistente").arg(i).arg(agente));
          SetTesto(dsTesta, campo, QString());
        }
      }
    }
    return risultato;
  });
}

// Works in three stages: values inherited from the head, then unit, discounts and price, then the
// row's value. The first must be complete because pricing uses the row's causal and warehouse. An
// unknown causal or article skips the pricing without failing the step; ControllaRigoMAG is what
// refuses such a row.
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo) {
  return Passo([&] {
    TXZT4Config& cfg = Configurazione(Database());
    TDMIBase& base = Base();
    InModifica(dsRigo);
    // Stock year, protocol and movement date tie the row to its head and always replace what the
    // row holds. Warehouses and causal, just below, are inherited only where the row has none of
    // its own.
    for (const char* campo : {"Esercizio", "Protocollo", "DataMovimento"}) CopiaDallaTesta(dsTesta, dsRigo, campo);
    for (const char* campo : {"IdMagazzino1", "IdMagazzino2"}) {
      if (InteroCampo(dsRigo, QString::fromLatin1(campo)) == 0) CopiaDallaTesta(dsTesta, dsRigo, campo);
    }
    if (TestoCampo(dsRigo, QStringLiteral("IdCausale")).isEmpty()) CopiaDallaTesta(dsTesta, dsRigo, "IdCausale");
    // When agents are not kept by row, the head's agents overwrite those of the row. Otherwise the
    // row's own agents are left alone.
    if (!cfg.GetBPRA01()->FlAgentiRigo()) {
      CopiaDallaTesta(dsTesta, dsRigo, "IdAgente1");
      CopiaDallaTesta(dsTesta, dsRigo, "IdAgente2");
    }
    if (Giorno(dsRigo, QStringLiteral("DataCompetenza")) == 0) {
      SetGiorno(dsRigo, QStringLiteral("DataCompetenza"), std::floor(Giorno(dsTesta, QStringLiteral("DataMovimento"))));
    }
    // Taken from the row's own competence date, which may fall in another month than the movement:
    // a movement of 31 January with a row dated 1 February gives month 2.
    const QDate competenza = dateFromDayNumber(Giorno(dsRigo, QStringLiteral("DataCompetenza")));
    SetIntero(dsRigo, QStringLiteral("AnnoCompetenza"), competenza.year());
    SetIntero(dsRigo, QStringLiteral("MeseCompetenza"), competenza.month());
    // These are copied even if the row already has a value, so the row always agrees with its head
    // on account, currency and exchange rate, which the price look-ups take from the head.
    for (const char* campo : {"DataDocumento", "RifDocumento", "RifFornitore", "IdContoTp", "IdConto", "IdDestinazione",
                              "IdDivisa", "Cambio", "DataCambio", "IdOperatore", "Note"}) {
      CopiaDallaTesta(dsTesta, dsRigo, campo);
    }

    const QString causale = TestoCampo(dsRigo, QStringLiteral("IdCausale"));
    const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
    if (TrovaCausale(causale) && TrovaArticolo(prodotto)) {
      // The causal's and the article's values, read before other look-ups move them.
      const int classe = InteroCampo(base.lkCausMagaz, QStringLiteral("FlClasse"));
      // The causal stores its valuation rule one higher than the calculation expects: FlTipoPrezzo
      // 5 becomes rule 4, the price-list case handled below.
      const int tipoValore = InteroCampo(base.lkCausMagaz, QStringLiteral("FlTipoPrezzo")) - 1;
      const QString listinoCausale = TestoCampo(base.lkCausMagaz, QStringLiteral("IdListino"));
      const long double costoStandard = NumeroCampo(base.lkArticoli, QStringLiteral("CostoStandard"));
      const long double prezzoArticolo = NumeroCampo(base.lkArticoli, QStringLiteral("Prezzo"));
      const bool conControparte = classe == 1 || classe == 2;

      // Reached only when neither the row nor the head gave a warehouse. The article's own
      // warehouse is passed along, and the field itself is handed over to be filled.
      if (InteroCampo(dsRigo, QStringLiteral("IdMagazzino1")) == 0) {
        Bbas().AssegnaMagazzinoRigo(99, DatiUtenteCorrente().IdUtente, TestoCampo(dsTesta, QStringLiteral("IdCausale")),
                                    InteroCampo(dsTesta, QStringLiteral("IdMagazzino1")), 0,
                                    InteroCampo(base.lkArticoli, QStringLiteral("IdMagazzino")),
                                    Campo(dsRigo, QStringLiteral("IdMagazzino1")));
      }
      // Customer and supplier movements are priced in Prezzo, all others in PrezzoMov. The same
      // field is both tested for a missing price and written at the end.
      const QString campoPrezzo = conControparte ? QStringLiteral("Prezzo") : QStringLiteral("PrezzoMov");
      // Taken once, before any look-up. A price that came with the row therefore blocks the
      // discounts of the article and of the price list as well as the valuation price.
      const bool senzaPrezzo = Zero(NumeroCampo(dsRigo, campoPrezzo));
      if (conControparte) {
        if (TestoCampo(dsRigo, QStringLiteral("IdUMDoc")).isEmpty()) {
          SetTesto(dsRigo, QStringLiteral("IdUMDoc"), BMag().ProponiIdUmPref(99, prodotto, base.lkArticoli));
        }
        // A factor of 0 or 1 counts as not given and is proposed again for the unit of the row;
        // any other, such as 12, is kept. The unit has to be settled first because the proposal
        // depends on it.
        const long double fattore = NumeroCampo(dsRigo, QStringLiteral("FattConvProd"));
        if (Zero(fattore) || ConfrontaValori(6, fattore, 1) == 0) {
          SetValore(dsRigo, QStringLiteral("FattConvProd"),
                    BMag().ProponiFattConvProd(prodotto, TestoCampo(dsRigo, QStringLiteral("IdUMDoc"))));
        }
        if (senzaPrezzo) {
          // The article is located again because the calls above may have moved the shared lookup,
          // and ScontiArticolo reads whatever row it stands on.
          TrovaArticolo(prodotto);
          ScontiArticolo(dsRigo);
          TXParamLeggiPrezzoListino p = ParametriListino(dsTesta, dsRigo);
          p.IdUm = TestoCampo(dsRigo, QStringLiteral("IdUMDoc"));
          p.FattConv = NumeroCampo(dsRigo, QStringLiteral("FattConvProd"));
          p.FlClasse = classe;
          TDatiListino dati;
          // A failing look-up leaves the article's discounts on the row.
          if (LeggiListinoAssorbendo(Database(), p, dati)) ScontiListino(dsRigo, dati);
        }
      }

      if (senzaPrezzo) {
        long double prezzo = 0;
        // Rule 4 with a list on the causal reads the price from that list. Rule 4 without a list
        // goes, like every other rule, through the general calculation in the other branch.
        if (tipoValore == 4 && !listinoCausale.isEmpty()) {
          const QString tipoConto = TestoCampo(dsTesta, QStringLiteral("IdContoTp"));
          TXParamLeggiPrezzoListino p = ParametriListino(dsTesta, dsRigo);
          p.IdListino = listinoCausale;
          // The class follows the account type of the head here, not the class of the causal: CL
          // gives 1, FO gives 2 and anything else 3.
          p.FlClasse = tipoConto == QLatin1String("CL") ? 1 : tipoConto == QLatin1String("FO") ? 2 : 3;
          TDatiListino dati;
          // The return value is not needed: after a failure dati is in its initial state, so the
          // next line falls back to the article's price, exactly as when the list has no price for
          // the product.
          LeggiListinoAssorbendo(Database(), p, dati);
          prezzo = Zero(dati.Prezzo) ? prezzoArticolo : dati.Prezzo;
          // For a customer or supplier movement these discounts replace the ones written earlier
          // from the article or the general look-up, so that price and discounts come from the
          // same source.
          if (conControparte) ScontiListino(dsRigo, dati);
        } else {
          // Cost and price come from the locals saved at the start, since the article lookup may
          // stand elsewhere by now. The movement date is passed as a whole day.
          TCalcolaPrezzoDB calcolo;
          BMag().InitCalcolaPrezzo(calcolo);
          calcolo.TipoValore = tipoValore;
          calcolo.IdMagazzino = InteroCampo(dsRigo, QStringLiteral("IdMagazzino1"));
          calcolo.IdComponente = prodotto;
          calcolo.IdListino = listinoCausale;
          calcolo.DataElaborazione = std::floor(Giorno(dsTesta, QStringLiteral("DataMovimento")));
          calcolo.CostoStandard = costoStandard;
          calcolo.PrezzoVendita = prezzoArticolo;
          calcolo.PercRic = 0;
          calcolo.IdProgetto = TestoCampo(dsRigo, QStringLiteral("IdProgetto"));
          SDBA_CalcolaPrezzoDB(calcolo, prezzo, 0);
        }
        // The field is tested again because it may have been filled since senzaPrezzo was taken; a
        // price already there wins over the calculated one.
        if (Zero(NumeroCampo(dsRigo, campoPrezzo))) SetValore(dsRigo, campoPrezzo, prezzo);
      }
    }

    // Applies to every row, also when the causal or the article was not found, but a value that
    // came with the row is kept. Quantity 4 at PrezzoMov 2.50 gives 10.00, rounded to the decimals
    // of amounts.
    if (Zero(NumeroCampo(dsRigo, QStringLiteral("Valore")))) {
      SetValore(dsRigo, QStringLiteral("Valore"),
                ArrotondaValore(Decimali(fnValoreIT), NumeroCampo(dsRigo, QStringLiteral("Quantita")) *
                                                          NumeroCampo(dsRigo, QStringLiteral("PrezzoMov"))));
    }
    return true;
  });
}

// Only the row is examined, because CompletaRigoMAG has already copied to it what it needs from
// the head. All tests run and nothing is written to the row.
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo) {
  Q_UNUSED(dsTesta);
  return Passo([&] {
    bool risultato = true;
    auto errore = [&](const QString& testo) {
      Avviso(testo);
      risultato = false;
    };
    TXZT4Config& cfg = Configurazione(Database());
    TDMIBase& base = Base();
    const QString prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
    if (!TrovaArticolo(prodotto)) {
      errore(QStringLiteral("Codice prodotto errato <") + prodotto + QStringLiteral(">"));
    } else {
      // Articles with load type 10 to 13 or 20 cannot be moved by a stock row, even though their
      // code exists.
      const int carico = InteroCampo(base.lkArticoli, QStringLiteral("FlTipoCarico"));
      if ((carico >= 10 && carico <= 13) || carico == 20) {
        errore(QStringLiteral("Codice prodotto non utilizzabile <") + prodotto + QStringLiteral(">"));
      }
    }
    const QString causale = TestoCampo(dsRigo, QStringLiteral("IdCausale"));
    const bool causaleTrovata = TrovaCausale(causale);
    // These defaults keep the tests for classes and lots quiet when the causal is unknown. The
    // real values are copied out of the lookup because the lot test below may move it to the
    // counterpart causal.
    int classe = -1, tipoMovimento = 0, flPartita = 0;
    QString contropartita;
    if (!causaleTrovata) {
      errore(QStringLiteral("Causale di magazzino non valida <") + causale + QStringLiteral(">"));
    } else {
      classe = InteroCampo(base.lkCausMagaz, QStringLiteral("FlClasse"));
      tipoMovimento = InteroCampo(base.lkCausMagaz, QStringLiteral("FlTipoMovimento"));
      flPartita = InteroCampo(base.lkCausMagaz, QStringLiteral("FlPartita"));
      contropartita = TestoCampo(base.lkCausMagaz, QStringLiteral("IdContropartita"));
    }
    // The document unit matters only for customer and supplier movements, the same classes for
    // which CompletaRigoMAG proposes one.
    if (classe == 1 || classe == 2) {
      QString msg;
      if (!BMag().ValidaIdUmProdotto(prodotto, TestoCampo(dsRigo, QStringLiteral("IdUmDoc")), msg, 2, false, false)) {
        errore(msg);
      }
    }
    const QString imballo = TestoCampo(dsRigo, QStringLiteral("IdImballo"));
    if (!imballo.isEmpty() && !Trova(base.lkImballi, QStringLiteral("IdImballo"), imballo)) {
      errore(QStringLiteral("Codice imballo non valido <") + imballo + QStringLiteral(">"));
    }
    const int magazzino = InteroCampo(dsRigo, QStringLiteral("IdMagazzino1"));
    // With FlTipoMagazzini at 2 a row may go without a warehouse. A warehouse that is given must
    // exist under every setting.
    if (cfg.GetBBAS01()->FlTipoMagazzini() != 2 && magazzino == 0) errore(QStringLiteral("Magazzino assente"));
    if (magazzino != 0 && !Trova(base.lkMagazzini, QStringLiteral("IdMagazzino"), magazzino)) {
      errore(QStringLiteral("Magazzino non valido <%1>").arg(magazzino));
    }
    const QString reparto = TestoCampo(dsRigo, QStringLiteral("IdReparto"));
    if (!reparto.isEmpty() && !Trova(base.lkReparti, QStringLiteral("IdReparto"), reparto)) {
      errore(QStringLiteral("Codice reparto non valido <") + reparto + QStringLiteral(">"));
    }
    if (causaleTrovata) {
      // Movement type 0 needs a quantity and type 1 must not have one; other types accept both. An
      // unknown causal has no type to judge by, so the test is skipped.
      const bool senzaQuantita = Zero(NumeroCampo(dsRigo, QStringLiteral("Quantita")));
      if (senzaQuantita && tipoMovimento == 0) errore(QStringLiteral("Quantità uguale a zero"));
      if (!senzaQuantita && tipoMovimento == 1) errore(QStringLiteral("Quantità diversa da zero"));
    }
    const int gesPartite = cfg.GetBMAG01()->FlGesPartite();
    if (gesPartite >= 2 && causaleTrovata) {
      // A transfer without a lot rule of its own takes its counterpart's.
      if (flPartita == 0 && classe == 4 && !contropartita.isEmpty() && TrovaCausale(contropartita)) {
        // From here on lkCausMagaz stands on the counterpart, so no further field of the row's own
        // causal may be read from it.
        flPartita = InteroCampo(base.lkCausMagaz, QStringLiteral("FlPartita"));
      }
      const QString partita = TestoCampo(dsRigo, QStringLiteral("Partita"));
      // Only lot rule 2 demands that the lot already exists, and it must exist for this very
      // product. An empty lot passes here, and under other rules an unknown one does too.
      if (!partita.isEmpty() && flPartita == 2 &&
          !Trova(BMag().lkPartiteMaga, QStringLiteral("Partita;IdProdotto"),
                 QVariant(QVariantList{partita, prodotto}))) {
        errore(QStringLiteral("La partita di magazzino selezionata non esiste"));
      }
    }
    return risultato;
  });
}

// The head has nothing to post: levels, parcels and batch balances are moved by the row and detail
// steps.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaMAG(TDataSet*) { return true; }

bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheMAG(TDataSet*, TDataSet* dsRigo) {
  return Passo([&] {
    bool risultato = true;
    // Both tables are reopened for each row, before either update, so that neither works on what
    // an earlier row left open.
    RiapriDataSet(TRSEsistenzeArt);
    RiapriDataSet(TRSPartiteMaga);
    if (!BMag().AggiornaEsistenzeMagazzino(false, dsRigo, Base().lkCausMagaz, TRSEsistenzeArt, true)) {
      // The parcels are still updated.
      Avviso(QStringLiteral("Errore in aggiornamento esistenze articoli"));
      risultato = false;
    }
    // The test of the setting comes first, so with FlGesPartite at 1 or below the parcels are not
    // touched. Otherwise they are updated even after the levels have failed, and the step succeeds
    // only if both updates did.
    if (Configurazione(Database()).GetBMAG01()->FlGesPartite() > 1 &&
        !BMag().AggiornaPartiteMagazzino(false, dsRigo, Base().lkCausMagaz, TRSPartiteMaga, true)) {
      Avviso(QStringLiteral("Errore in aggiornamento partite"));
      return false;
    }
    return risultato;
  });
}

// Moves the balance of one batch. Product, warehouse, date, price and causal come from the row,
// while variant, group, batch, dimension and quantity come from the detail, so a row split over
// several batches needs one call for each.
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliMAG(TDataSet*, TDataSet* dsRigo, TDataSet* dsDettaglio) {
  return Passo([&] {
    RiapriDataSet(TRSLottiSaldi);
    TDatiLotti dati;
    BMag().InitDatiLotto(dati);
    dati.Prodotto = TestoCampo(dsRigo, QStringLiteral("IdProdotto"));
    dati.IdMagazzino = InteroCampo(dsRigo, QStringLiteral("IdMagazzino1"));
    dati.DataDoc = std::floor(Giorno(dsRigo, QStringLiteral("DataMovimento")));
    // The balance is kept in the article's first unit. If the article is not found, the unit stays
    // as InitDatiLotto left it.
    if (TrovaArticolo(dati.Prodotto)) dati.IdUM = TestoCampo(Base().lkArticoli, QStringLiteral("IdUM1"));
    dati.IdVariante = TestoCampo(dsDettaglio, QStringLiteral("IdVariante"));
    dati.Gruppo = TestoCampo(dsDettaglio, QStringLiteral("Gruppo"));
    dati.IdLotto = TestoCampo(dsDettaglio, QStringLiteral("IdLotto"));
    dati.IdDimensioneD = TestoCampo(dsDettaglio, QStringLiteral("IdDimensioneD"));
    dati.Quantita = NumeroCampo(dsDettaglio, QStringLiteral("Quantita"));
    // Each detail is valued by its own quantity at the row's price, not by the row's Valore: a row
    // at 2.50 split into 4 and 6 gives 10.00 and 15.00. The quantity must therefore be set before
    // this line.
    dati.Valore =
        ArrotondaValore(Decimali(fnValoreIT), NumeroCampo(dsRigo, QStringLiteral("PrezzoMov")) * dati.Quantita);
    if (!BMag().AggiornaSaldiLotti(0, TestoCampo(dsRigo, QStringLiteral("IdCausale")), dati, TRSLottiSaldi, true,
                                   nullptr, 0)) {
      Avviso(QStringLiteral("Errore in aggiornamento progressivi dettaglio"));
      return false;
    }
    return true;
  });
}
