// The price of one product by valuation type: load cost, last load price,
// market cost, sale price or price list, with the caller's fall-backs and
// the markup.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Prices.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

using namespace sqlrows;

namespace {

using stockhelpers::DecPrezzo;

// Applies the five discounts in cascade, each on the price left by the one before, and rounds once
// at the end. With SegnoSconto -1, a price of 100 and discounts 10 and 5 give 90 and then 85.5.
// Without discounts the price comes back unrounded.
long double Scontato(long double prezzo, const TDatiListino& d) {
  const long double sconti[] = {d.Sconto1, d.Sconto2, d.Sconto3, d.Sconto4, d.Sconto5};
  bool alcuno = false;
  for (long double s : sconti) alcuno = alcuno || ConfrontaValori(6, s, 0) != 0;
  if (!alcuno) return prezzo;
  // A setting of 0 is read as 1, since multiplying by 0 would cancel the discounts. With 1 the
  // percentage is added, so only a negative value lowers the price.
  const int segno = ApplConfig.SegnoSconto == 0 ? 1 : ApplConfig.SegnoSconto;
  for (long double s : sconti) {
    if (ConfrontaValori(6, s, 0) != 0) prezzo = prezzo + segno * prezzo * s / 100;
  }
  return ArrotondaValore(DecPrezzo(), prezzo);
}

}  // namespace

void TDMIBMag::InitCalcolaPrezzo(TCalcolaPrezzoDB& DatiCalcolo) { DatiCalcolo = TCalcolaPrezzoDB(); }

// The price is chosen by TipoValore and then marked up by PercRic. Prezzo is written only at the
// end: if the date falls in no stock year, the method warns and leaves it as it was. Changes to p
// stay local, as it is a copy.
void TDMIBMag::CalcolaPrezzoDB(TCalcolaPrezzoDB p, long double& Prezzo, int FlRicalcolaMagazzino) {
  const QString divisaConto = GetDivisaConto(0);
  int esercizio = 0;
  // The false turns off the closed-year and journal checks, so a product can also be valued at a
  // date in a closed year.
  if (!TrovaEsercizioDallaData(p.DataElaborazione, esercizio, false, true, true)) {
    QString data;
    FormattaDataTipo(8, data, p.DataElaborazione);
    Avviso(stockmsg::DataElaborazioneNonValida(data));
    return;
  }
  DayNumber dataCambio = 0;
  long double cambio = 0;
  if (DMIBbas) DMIBbas->LeggiCambio(divisaConto, p.DataElaborazione, 1, dataCambio, cambio);

  TXParamCalcoloPrezzoCarico carico;
  carico.Inizializza();
  carico.IdStabilimento = p.IdStabilimento;
  carico.IdMagazzino = p.IdMagazzino;
  carico.IdProdotto = p.IdComponente;
  carico.IdVariante = p.IdVarianteComp;
  carico.IdLotto = p.IdLotto;
  carico.IdFase = p.IdFase;
  carico.DataTest = p.DataElaborazione;
  carico.Esercizio = esercizio;
  carico.FlRicMagazzino = FlRicalcolaMagazzino;
  carico.IdProgetto = ConfigStore().GetSCOM01()->FlPrezzoProgetto() ? p.IdProgetto : QString();

  long double prezzo = 0;
  switch (p.TipoValore) {
    case 0:
    case 1: {
      carico.TipoPrezzo = p.TipoValore == 0 ? 1 : 2;
      prezzo = CalcoloPrezzoCarico(carico);
      // No price within the project leads to a second search without it. Only if that gives 0 too
      // does the standard cost step in.
      if (!carico.IdProgetto.isEmpty() && ConfrontaValori(DecPrezzo(), prezzo, 0) == 0) {
        carico.IdProgetto.clear();
        prezzo = CalcoloPrezzoCarico(carico);
      }
      if (ConfrontaValori(6, prezzo, 0) == 0) prezzo = p.CostoStandard;
      break;
    }
    case 2: {
      const auto row = FirstRowValues(Database(),
                                      QStringLiteral("SELECT CostoMercato FROM EsistenzeArt WHERE IdProdotto = :P AND "
                                                     "IdMagazzino = :M AND KLotto = 0 AND Esercizio = :E"),
                                      {{"P", p.IdComponente}, {"M", p.IdMagazzino}, {"E", esercizio}});
      prezzo = row ? AmountOf(row->value(0)) : 0;
      if (ConfrontaValori(6, prezzo, 0) == 0) prezzo = p.CostoStandard;
      break;
    }
    case 3: prezzo = p.PrezzoVendita; break;
    case 4: {
      // A purchase list falls back on the standard cost, any other on the sale price.
      auto ripiego = [&]() {
        const auto row =
            FirstRowValues(Database(), QStringLiteral("SELECT FlTipoListino FROM TipiListino WHERE IdListino = :L"),
                           {{"L", p.IdListino}});
        return row && TextOf(row->value(0)).trimmed() == QLatin1String("A") ? p.CostoStandard : p.PrezzoVendita;
      };
      TXParamLeggiPrezzoListino lp;
      lp.Inizializza();
      lp.IdListino = p.IdListino;
      lp.IdProdotto = p.IdComponente;
      lp.IdDivisa = divisaConto;
      lp.DataTest = p.DataElaborazione;
      lp.Cambio = cambio;
      lp.FlClasse = 3;
      TDatiListino dati;
      dati.Inizializza();
      if (DMIBbas) DMIBbas->LeggiPrezzoSconti(lp, dati);
      prezzo = dati.Prezzo;
      // A non-zero price from a list of type 2 is final. Otherwise FlValFornAbi decides: when off,
      // the fall-back price is used; when on, the supplier recorded on the product is tried first.
      const bool daListino = ConfrontaValori(6, prezzo, 0) != 0 && dati.TipoListino == 2;
      if (daListino || !ConfigStore().GetSPRB02()->FlValFornAbi()) {
        if (ConfrontaValori(6, prezzo, 0) == 0 || dati.TipoListino != 2) prezzo = ripiego();
        if (dati.TipoSconti == 2) prezzo = Scontato(prezzo, dati);
      } else {
        const auto row = FirstRowValues(
            Database(), QStringLiteral("SELECT IdFornitore FROM Articoli WHERE IdProdotto = :IdProdotto"),
            {{"IdProdotto", p.IdComponente}});
        const QString fornitore = row ? TextOf(row->value(0)).trimmed() : QString();
        if (!fornitore.isEmpty() && DMIBbas) {
          lp.IdContoTp = QStringLiteral("FO");
          lp.IdConto = fornitore;
          lp.FlClasse = 2;
          // The same structure is used for both reads, so it is initialised again before the
          // supplier's answer goes in.
          dati.Inizializza();
          DMIBbas->LeggiPrezzoSconti(lp, dati);
          prezzo = dati.Prezzo;
        }
        // In this branch only list types 1 and 4 count as a valid price. The discounts are tested
        // apart from it, so they can also apply to the fall-back price.
        if (ConfrontaValori(6, prezzo, 0) == 0 || (dati.TipoListino != 1 && dati.TipoListino != 4)) prezzo = ripiego();
        if (dati.TipoSconti == 1 || dati.TipoSconti == 4) prezzo = Scontato(prezzo, dati);
      }
      break;
    }
    default: prezzo = 0; break;
  }
  // The markup is rounded by itself and then added: with two price decimals, 12.00 at 10 percent
  // gives 12.00 + 1.20 = 13.20. A price of zero or below is not marked up.
  if (prezzo > 0 && ConfrontaValori(6, p.PercRic, 0) != 0) {
    prezzo = prezzo + ArrotondaValore(DecPrezzo(), prezzo * p.PercRic / 100);
  }
  Prezzo = prezzo;
}

// Lets callers reach the calculation without the module object. While DMIBMag is null the call
// does nothing and Prezzo keeps its value.
void SDBA_CalcolaPrezzoDB(TCalcolaPrezzoDB ParamCalcPrezzo, long double& Prezzo, int FlRicalcolaMagazzino) {
  if (DMIBMag) DMIBMag->CalcolaPrezzoDB(ParamCalcPrezzo, Prezzo, FlRicalcolaMagazzino);
}
