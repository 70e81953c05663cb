// Production costs of the stock module: times, setup, phase and cycle
// costs, capacity batches and the markups of a cost scheme.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

using namespace sqlrows;

namespace {

using stockhelpers::Clv;
using stockhelpers::Dec;

}  // namespace

// Adds the times up in seconds and returns hours to six decimals. Work of 1 h 30 min and 500 ms is
// 5400.5 s, or 1.500139 hours. Type 1 adds the setup times too: 15 more minutes give 1.750139.
long double TDMIBMag::GetTempoOre(int HL, int ML, int SL, int MSL, int HS, int MS, int SS, int TipoCalcolo) {
  // The casts matter: an integer MSL / 1000 would lose every part of a second, and large hour
  // counts could overflow an int.
  long double secondi = (long double)MSL / 1000 + (long double)HL * 3600 + (long double)ML * 60 + SL;
  if (TipoCalcolo == 1) secondi += (long double)HS * 3600 + (long double)MS * 60 + SS;
  return ArrotondaValore(6, secondi / 3600);
}

// Type 1 spreads the setup cost over the quantity: 60 over 20 pieces is 3 each. Type 2 gives the
// cost of the whole setup, and any other type 0.
long double TDMIBMag::CalcolaCostoSetup(int TipoCalcolo, const TXCostiProduzione& CostiProd,
                                        long double /*LottoProduzione*/, long double Quantita,
                                        long double TempoSetupConsuntivo, int NumDecimali) {
  switch (TipoCalcolo) {
    case 1: {
      // A quantity of zero counts as one piece, which then bears the whole setup cost.
      const long double n = ConfrontaValori(6, Quantita, 0) == 0 ? 1 : Quantita;
      return ArrotondaValore(NumDecimali, CostiProd.CostoSetup() / n);
    }
    case 2:
      // The cost follows the actual time only when the setting asks for it and both times are
      // present: cost 60 for a planned 30, with 45 actually spent, gives 90. TempoSetupConsuntivo
      // must be in the same unit as TempoSetup. In all other cases the planned cost stands.
      if (ConfigStore().GetSPRB02()->FlCostoSetupTempo() && CostiProd.TempoSetup() != 0 &&
          ConfrontaValori(6, TempoSetupConsuntivo, 0) != 0)
        return ArrotondaValore(NumDecimali, TempoSetupConsuntivo * CostiProd.CostoSetup() / CostiProd.TempoSetup());
      return ArrotondaValore(NumDecimali, CostiProd.CostoSetup());
    default: return 0;
  }
}

// Returns the cost of one phase for a single unit, or for a single load when the phase works by
// capacity; CalcolaCostoLavorazione multiplies it up. External phases are valued by the Clv
// module, internal ones from times and hourly costs. Each part is rounded before it is added.
long double TDMIBMag::CalcolaCostoFase(TDataSet* Rigo, DayNumber DataElab, long double LottoProduzione,
                                       long double Quantita) {
  const int decPrezzo = Dec(fnPrezzoIT);
  if (InteroCampo(Rigo, "FlFaseEsterna") == 1) {
    TParamValorizzazioneFaseEsterna p;
    p.DatiFase = Rigo;
    p.Quantita = Quantita;
    p.DataCalcolo = DataElab;
    Clv().GetCostoValorizzazioneFaseEsterna(p);
    // A flat external cost is final: neither the quantity of the phase nor the additional cost is
    // applied to it.
    if (p.CostoFaseIsForfait) return p.CostoFase;
    long double costo = ArrotondaValore(decPrezzo, NumeroCampo(Rigo, "Quantita") * p.CostoFase);
    const long double aggiuntivo = NumeroCampo(Rigo, "CostoAggiuntivo");
    // The additional cost is shared over the production lot. Without a lot it is added whole,
    // which is the case for calls from CalcolaCostoLavorazione, since that passes 0.
    if (ConfrontaValori(Dec(fnQuantita), LottoProduzione, 0) != 0)
      costo += ArrotondaValore(decPrezzo, aggiuntivo / LottoProduzione);
    else
      costo += aggiuntivo;
    return costo;
  }
  std::unique_ptr<TXCostiProduzione> costi = TXCostiProduzione::CreateInstance(
      TestoCampo(Rigo, "IdRisorsaPref"), TestoCampo(Rigo, "IdCiclo"), TestoCampo(Rigo, "IdFase"), DataElab, Quantita);
  // The database has to be set before Calcola runs, and the cost getters are read only after it.
  costi->SetDatabase(&Database());
  costi->Calcola();
  // A flat phase costs its flat amount: resource, operators and setup do not count.
  if (costi->IsForfait()) return costi->CostoForfait();
  const qint64 t = OreInMillisecondi(InteroCampo(Rigo, "LavorazioneHH"), InteroCampo(Rigo, "LavorazioneMM"),
                                     InteroCampo(Rigo, "LavorazioneSS"), InteroCampo(Rigo, "LavorazioneMS"));
  // The time is in milliseconds and the cost per hour, hence 3600000: 6 minutes are 360000 ms,
  // which at 40 an hour cost 4.
  long double costo = ArrotondaValore(decPrezzo, (long double)t * costi->CostoRisorsa() / 3600000);
  if (ConfrontaValori(decPrezzo, costi->CostoOperatori(), 0) != 0)
    costo += ArrotondaValore(decPrezzo, (long double)t * costi->CostoOperatori() / 3600000);
  const int setup =
      OreInSecondi(InteroCampo(Rigo, "SetupHH"), InteroCampo(Rigo, "SetupMM"), InteroCampo(Rigo, "SetupSS"));
  // The setup time only decides whether setup counts at all; the amount comes from CostoSetup.
  if (setup != 0 && ConfrontaValori(decPrezzo, costi->CostoSetup(), 0) != 0) {
    long double n = Quantita;
    if (costi->FlFaseCapacita() && ConfrontaValori(6, costi->CapacitaQta(), 0) != 0) {
      n = Quantita / costi->CapacitaQta();
      // For capacity phases the setup is spread over loads, not pieces. 25 pieces with a capacity
      // of 10 are 2.5 loads, rounded up to 3, so a setup of 60 adds 20 per load. With
      // FlIgnoraCapVal the 2.5 stays as it is.
      n = ConfigStore().GetSPRB02()->FlIgnoraCapVal() ? ArrotondaValore(Dec(fnQuantita), n) : ArrotondaEccesso(0, n);
    }
    costo += CalcolaCostoSetup(1, *costi, LottoProduzione, n, 0, decPrezzo);
  }
  return costo;
}

// Number of loads needed for a quantity, or the quantity itself when the phase does not work by
// capacity or the capacity is 0 or 1. The rounding must match the one in CalcolaCostoFase, because
// the cost per load found there is multiplied by this number.
long double TDMIBMag::CalcolaQuantitaPerCapacita(TDataSet* ADatiCiclo, long double Quantita) {
  if (InteroCampo(ADatiCiclo, "FlFaseCapacita") == 0) return Quantita;
  const long double capacita = NumeroCampo(ADatiCiclo, "CapacitaQta");
  if (ConfrontaValori(6, capacita, 0) == 0 || ConfrontaValori(6, capacita, 1) == 0) return Quantita;
  const long double n = Quantita / capacita;
  return ConfigStore().GetSPRB02()->FlIgnoraCapVal() ? ArrotondaValore(Dec(fnQuantita), n) : ArrotondaEccesso(0, n);
}

// Adds up the phases of a cycle, or the one given in IdFase. Type 1 gives the cost of the whole
// quantity, the other types the unit cost, and the rounding of the total follows: value decimals
// for the first, price decimals for the second.
long double TDMIBMag::CalcolaCostoLavorazione(int KDistinta, DayNumber DataElab, long double Quantita, int TipoCalcolo,
                                              const QString& IdFase) {
  // Zero becomes one piece, so that costs spread over the quantity have a divisor.
  const long double quantita = ConfrontaValori(6, Quantita, 0) == 0 ? 1 : Quantita;
  TXQuery qDatiCiclo;
  qDatiCiclo.SetSQLConnection(&Database());
  if (Clv().LeggiCicloPerKScheda(&qDatiCiclo, tlcfTutte, KDistinta, DataElab, QStringLiteral("C.NumSequenza")) == 0)
    return 0;
  const int decPrezzo = Dec(fnPrezzoIT);
  const int decValore = Dec(fnValoreIT);
  long double totale = 0;
  for (qDatiCiclo.First(); !qDatiCiclo.Eof(); qDatiCiclo.Next()) {
    if (!IdFase.isEmpty() && TestoCampo(&qDatiCiclo, "IdFase").compare(IdFase, Qt::CaseInsensitive) != 0) continue;
    long double costo = CalcolaCostoFase(&qDatiCiclo, DataElab, 0, quantita);
    // A flat phase costs the same for any quantity and is not multiplied. A cost of 4 for 25
    // pieces becomes 100, or 12 when a capacity of 10 makes 3 loads of them.
    if (TipoCalcolo == 1 && ConfrontaValori(decPrezzo, NumeroCampo(&qDatiCiclo, "CostoForfait"), 0) == 0)
      costo = ArrotondaValore(decValore, costo * CalcolaQuantitaPerCapacita(&qDatiCiclo, quantita));
    totale += costo;
  }
  qDatiCiclo.Close();
  return ArrotondaValore(TipoCalcolo == 1 ? decValore : decPrezzo, totale);
}

// Applies the lines of a cost scheme valid on the date, level by level, and returns the markups
// without the base cost. From a base of 100, two level 1 lines of 10% and 5% add 15; a 10% line of
// level 2 then works on 115 and adds 11.5, for a total of 26.5.
long double TDMIBMag::CalcolaRicarichiProduzione(const QString& IdCostoProd, const QString& IdStabilimento,
                                                 DayNumber DataElab, long double CostoBase, long double QtaComposto,
                                                 int FlValoreCosto) {
  const long double qta = ConfrontaValori(6, QtaComposto, 0) == 0 ? 1 : QtaComposto;
  const int decPrezzo = Dec(fnPrezzoIT);
  // qCostiProdDB, with its conditions bound.
  const QList<SqlRow> righe = AllRows(
      Database(),
      QStringLiteral("SELECT CP.IdCostoProd, CP.IdVoceCostoProd, CP.Livello, CP.TipoCosto, CP.Costo, "
                     "VC.DsVoceCostoProd, VC.FlValoreCosto FROM CostiProduzione CP LEFT JOIN VociCostiProd VC ON "
                     "VC.IdVoceCostoProd = CP.IdVoceCostoProd WHERE CP.IdCostoProd = :IdCostoProd AND "
                     "CP.IdStabilimento = :IdStabilimento AND CP.DataInizio <= :Data AND CP.DataFine >= :Data "
                     "ORDER BY CP.IdCostoProd, CP.Livello, CP.IdVoceCostoProd"),
      {{QStringLiteral("IdCostoProd"), TextParam(IdCostoProd)},
       {QStringLiteral("IdStabilimento"), TextParam(IdStabilimento)},
       {QStringLiteral("Data"), MidnightOf(std::floor(DataElab))}});
  long double base = CostoBase;  // the base of the level in course
  long double sommaLivello = 0;
  int livelloPrec = 0;
  bool primo = true;
  long double totale = 0;
  for (const SqlRow& r : righe) {
    const int livello = r.Int(QStringLiteral("Livello"));
    // Relies on the query's order by level; mixed levels would raise the base too early. Leaving
    // level 0 does not change the base: its sum is kept and enters together with that of level 1.
    if (!primo && livello != livelloPrec && livelloPrec > 0) {
      // The next level takes the base of the one before plus its lines.
      base += sommaLivello;
      sommaLivello = 0;
    }
    primo = false;
    livelloPrec = livello;
    const long double costo = r.Amount(QStringLiteral("Costo"));
    long double importo = 0;
    // Type 0 is a percentage of the base, type 1 an amount per unit of the product, and type 2
    // divides by a percentage: a base of 200 with 80 gives 250. Unknown types add nothing.
    switch (r.Int(QStringLiteral("TipoCosto"))) {
      case 0: importo = costo * base / 100; break;
      case 1: importo = costo * qta; break;
      // A divisor of 0 gives no amount (it would divide by zero).
      case 2: importo = ConfrontaValori(6, costo, 0) != 0 ? base * 100 / costo : 0; break;
      default: importo = 0; break;
    }
    // Rounded before it is summed, so the base of the next level and the total are made of the
    // same amounts as the single lines.
    importo = ArrotondaValore(decPrezzo, importo);
    sommaLivello += importo;
    // The filter touches the total only: lines of another cost kind still raise the base of the
    // following levels. A negative FlValoreCosto takes all lines.
    if (FlValoreCosto < 0 || r.Int(QStringLiteral("FlValoreCosto")) == FlValoreCosto) totale += importo;
  }
  return totale;
}

// Finds the scheme through the technical sheet of the product, for the alternative and the date in
// force, and hands over to CalcolaRicarichiProduzione. If several sheets match, the lowest
// KArtSktT is taken.
long double TDMIBMag::CalcolaRicarichiProduzioneProdotto(const QString& IdProdotto, const QString& IdVariante,
                                                         const QString& IdStabilimento, DayNumber DataElab,
                                                         long double CostoBase, long double QtaComposto,
                                                         int FlValoreCosto) {
  const int alternativa = Clv().TrovaAlternativa(IdProdotto, IdVariante, DataElab, QString());
  // XSQLCercaIdCostoProd
  const auto r = FirstRow(Database(),
                          QStringLiteral("SELECT S.IdCostoProd FROM PRDArticoliSchedeT S INNER JOIN PRDSchedaTecnicaT "
                                         "T ON T.KSchedaTecT = S.KSchedaTecT WHERE S.IdProdotto = :IdProdotto AND "
                                         "S.IdVariante = :IdVariante AND S.IdAlternativa = :IdAlternativa AND "
                                         "S.DataInizio <= :Data AND S.DataFine >= :Data ORDER BY S.KArtSktT"),
                          {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
                           {QStringLiteral("IdVariante"), TextParam(IdVariante)},
                           {QStringLiteral("IdAlternativa"), alternativa},
                           {QStringLiteral("Data"), MidnightOf(std::floor(DataElab))}});
  const QString schema = r ? r->Text(QStringLiteral("IdCostoProd")).trimmed() : QString();
  // No sheet and a sheet without a scheme mean the same: no markups.
  if (schema.isEmpty()) return 0;
  return CalcolaRicarichiProduzione(schema, IdStabilimento, DataElab, CostoBase, QtaComposto, FlValoreCosto);
}
