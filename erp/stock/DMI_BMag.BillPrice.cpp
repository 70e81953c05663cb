// The bill-of-materials price of a composite product, the cost details of a
// production load, and the structure of a product at a date.
#include <QStringList>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DistintaBase.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFieldReads.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;

// Fifteen significant digits and a decimal point whatever the user's locale, so the list can be
// read back by code; 12.5 becomes "12.5".
QString TestoValore(long double v) { return QString::number(double(v), 'g', 15); }

// The walk of one valuation over the expanded list.
struct Valutazione {
  // These are references to what ValorizzaDBScalare owns, so the struct must not outlive that
  // call. They are filled by position in its initialiser, so their order matters.
  TDMIBMag& mag;
  const TXParamValorizzaDBScalare& param;
  std::vector<TValorizzaDB>& lista;
  QStringList& elenco;
  // One cursor shared by all levels of the recursion: each row is consumed once, and a nested call
  // leaves it on the first row that is not its own.
  size_t pos = 0;
  int decPrezzo = 0;

  struct Articolo {
    long double costoStandard = 0, prezzo = 0;
    int flDistintaBase = 0;
  };

  // A product that is not found keeps the zeros, so it is priced without a standard cost or a sale
  // price instead of stopping the valuation.
  Articolo LeggiArticolo(const QString& id) {
    Articolo a;
    const auto r =
        FirstRow(mag.Database(),
                 QStringLiteral("SELECT CostoStandard, Prezzo, FlDistintaBase FROM Articoli WHERE IdProdotto "
                                "= :IdProdotto"),
                 {{QStringLiteral("IdProdotto"), TextParam(id)}});
    if (r) {
      a.costoStandard = r->Amount(QStringLiteral("CostoStandard"));
      a.prezzo = r->Amount(QStringLiteral("Prezzo"));
      a.flDistintaBase = r->Int(QStringLiteral("FlDistintaBase"));
    }
    return a;
  }

  // The price of one component; every component starts from 0, so a
  // component the valuation cannot price never takes its neighbour's.
  long double PrezzoComponente(TValorizzaDB& item) {
    const Articolo a = LeggiArticolo(item.IdComponente);
    // Written back to the row because Valore reads it straight after this call to decide whether
    // to go down into the components.
    item.FlEspandiDB = a.flDistintaBase;
    // Returns before any price is computed: the value of such a component will be the sum of its
    // own components.
    if (item.FlDistinta == 1 && a.flDistintaBase == 1) return 0;
    TCalcolaPrezzoDB p;
    mag.InitCalcolaPrezzo(p);
    // With type 5 each bill row brings its own valuation type, price list and markup; the row
    // counts from one more than the valuation does, so FlTipoVal 3 becomes TipoValore 2. Otherwise
    // one type holds for the whole bill and no row markup is applied.
    if (param.FlTipoValore == 5) {
      p.TipoValore = item.FlTipoVal - 1;
      p.IdListino = item.IdListino;
      p.PercRic = item.PercRicarico;
    } else {
      p.TipoValore = param.FlTipoValore;
      p.IdListino = param.IdListino;
      p.PercRic = 0;
    }
    // Composite components and the others may be priced from two different warehouses.
    p.IdMagazzino = item.FlDistinta == 1 ? param.IdMagazzinoSL : param.IdMagazzinoMP;
    p.IdComponente = item.IdComponente;
    p.IdVarianteComp = item.IdVarianteComp;
    p.DataElaborazione = param.DataElab;
    p.CostoStandard = a.costoStandard;
    p.PrezzoVendita = a.prezzo;
    p.IdProgetto = param.IdProgetto;
    long double prezzo = 0;
    mag.CalcolaPrezzoDB(p, prezzo, 0);
    return prezzo;
  }

  // Labour needs the key of the bill valid at the processing date; a product without one adds 0.
  long double Lavorazione(const QString& prodotto, const QString& variante, long double quantita) {
    TXEspandiDistintaBase espandi(mag.Database());
    const int k = espandi.Trova(prodotto, variante, param.DataElab);
    return k > 0 ? mag.CalcolaCostoLavorazione(k, param.DataElab, quantita, 1, QString()) : 0;
  }

  long double Ricarichi(const QString& prodotto, const QString& variante, long double base, long double quantita) {
    return mag.CalcolaRicarichiProduzioneProdotto(prodotto, variante, QString(), param.DataElab, base, quantita, -1);
  }

  // A composite component valued from its components, with labour and
  // markups by FlTipoValSL.
  long double DaComponenti(const TValorizzaDB& item, int livello) {
    // Must be called just after the cursor has passed the composite's own row, because the nested
    // walk starts at the cursor. Labour is added before the markups so that they are reckoned on
    // it too: components 80 and labour 20 give a base of 100.
    long double v = Valore(livello + 1);
    if (param.FlTipoValSL == 2 || param.FlTipoValSL == 3)
      v += Lavorazione(item.IdComponente, item.IdVarianteComp, item.Quantita);
    if (param.FlTipoValSL == 3) v += Ricarichi(item.IdComponente, item.IdVarianteComp, v, item.Quantita);
    return v;
  }

  long double Valore(int livello) {
    long double totale = 0;
    // Stops at the first row of a higher level and leaves it to the caller. With levels 1, 2, 2, 1
    // the outer walk takes the first row, the nested one the two rows at level 2, and the outer
    // one goes on with the last.
    while (pos < lista.size() && lista[pos].Livello >= livello) {
      TValorizzaDB& item = lista[pos];
      ++pos;
      long double valore = 0;
      if (item.FlDistinta == 1 && param.FlTipoValSL > 0) {
        valore = DaComponenti(item, livello);
      } else {
        // The price call comes first because it sets FlEspandiDB. A composite whose product is
        // marked 1 is then valued from its components. One that is not keeps its own price, and
        // its deeper rows are skipped, or their value would be added on top.
        valore = PrezzoComponente(item) * item.Quantita;
        if (item.FlDistinta == 1 && item.FlEspandiDB == 1) {
          valore = DaComponenti(item, livello);
        } else if (item.FlDistinta == 1) {
          while (pos < lista.size() && lista[pos].Livello > livello) ++pos;
        }
      }
      // Only values above zero enter the price list, one line for each component, variant and
      // valuation type. The first occurrence sets the listed price, while later ones still count
      // in the total.
      if (ConfrontaValori(decPrezzo, valore, 0) > 0) {
        const QString chiave = item.IdComponente + QLatin1Char('#') + item.IdVarianteComp + QLatin1Char('#') +
                               QString::number(item.FlTipoVal);
        bool presente = false;
        for (const QString& riga : elenco)
          if (riga.section(QLatin1Char('='), 0, 0) == chiave) {
            presente = true;
            break;
          }
        if (!presente) {
          // The list holds unit prices: a value of 30 for quantity 4 is noted as 7.5.
          const long double unitario =
              ConfrontaValori(6, item.Quantita, 0) != 0 ? ArrotondaValore(decPrezzo, valore / item.Quantita) : 0;
          elenco << chiave + QLatin1Char('=') + TestoValore(unitario);
        }
      }
      totale += valore;
    }
    return totale;
  }
};

}  // namespace

bool TDMIBMag::ValorizzaDBScalare(const TXParamValorizzaDBScalare& P, long double& Prezzo, QStringList& ElencoPrezzi) {
  // A quantity of 0 is valued as 1, which also keeps the final division defined.
  const long double qta = ConfrontaValori(6, P.QtaComposto, 0) == 0 ? 1 : P.QtaComposto;
  Prezzo = 0;
  ElencoPrezzi.clear();
  try {
    std::vector<TValorizzaDB> lista;
    {
      // The expander lives only in this block, so its rows are copied into lista before it goes.
      // An empty bill gives false with the price at 0.
      TXEspandiDistintaBase espandi(Database());
      espandi.Espandi(qta, P.IdProdotto, P.IdVariante, P.IdAlternativa, P.DataElab, tedbStampaTutto,
                      ConfigStore().GetSDBA01()->MaxLivello(), -1);
      const TXDistintaBaseItemCollection* items = espandi.Items();
      if (!items || items->Count() == 0) return false;
      for (int i = 0; i < items->Count(); ++i) {
        const TXDistintaBaseItem* it = items->GetItem(i);
        // Rows marked as scrap are left out of the valuation altogether.
        if (it->FlSfrido != 0) continue;
        TValorizzaDB v;
        v.Livello = it->Livello;
        v.IdComponente = it->IdComponente;
        v.IdVarianteComp = it->IdVariante;
        v.IdUm = it->IdUm;
        v.Quantita = it->Quantita;
        v.PercValore = it->PercValore;
        v.FlTipoVal = it->FlTipoVal;
        v.IdListino = it->IdListino;
        v.PercRicarico = it->PercRicarico;
        v.FlCompVar = it->FlCompVar;
        v.KDistintaB = it->KDistintaB;
        v.KDistintaD = it->KDistintaD;
        v.FlDistinta = it->FlDistinta;
        v.IdFase = it->IdFase;
        lista.push_back(v);
      }
    }
    Valutazione w{*this, P, lista, ElencoPrezzi};
    w.decPrezzo = Dec(fnPrezzoIT);
    long double prezzo = w.Valore(1);
    // With AggCosti the finished product follows the same FlTipoValSL rule as its composite
    // components; otherwise the two separate flags decide. AggCostoPrd alone also brings in
    // labour, as the markups are reckoned on a price that includes it.
    const bool lavoro = P.AggCosti ? (P.FlTipoValSL == 2 || P.FlTipoValSL == 3) : (P.AggCostoLav || P.AggCostoPrd);
    const bool ricarichi = P.AggCosti ? P.FlTipoValSL == 3 : P.AggCostoPrd;
    if (lavoro) prezzo += w.Lavorazione(P.IdProdotto, P.IdVariante, qta);
    if (ricarichi) prezzo += w.Ricarichi(P.IdProdotto, P.IdVariante, prezzo, qta);
    // The walk values the whole quantity, so the unit price comes last: 250 for 10 pieces gives
    // 25.
    Prezzo = ArrotondaValore(w.decPrezzo, prezzo / qta);
    return true;
  } catch (const std::exception&) {
    // A failure is silent here: the caller sees only false and a price of 0.
    Prezzo = 0;
    return false;
  }
}

bool TDMIBMag::GeneraDettCostiMagDaDistinta(const TXParamGeneraDettCostiMagDaDistinta& P) {
  try {
    const auto* bmag = ConfigStore().GetBMAG01();
    const QString voceMat = bmag->IdVoceCostoMat().trimmed();
    const QString voceLav = bmag->IdVoceCostoLav().trimmed();
    const QString vocePrd = bmag->IdVoceCostoPrd().trimmed();
    // Without a cost group, or without the material and labour items in the settings, there is
    // nothing to split, and that counts as success. The production item may be missing.
    if (P.IdGruppoCosti.trimmed().isEmpty() || voceMat.isEmpty() || voceLav.isEmpty()) return true;
    TDataSet* mov = P.tMovMag;
    TDataSet* dett = P.tDettCosti;
    const int decPrezzo = Dec(fnPrezzoIT);
    const int decValore = Dec(fnValoreIT);
    const int decQuantita = Dec(fnQuantita);
    // The material figures are read now because Valore and PrezzoMov are overwritten at the end
    // with the full cost.
    const long double prezzoMat = NumeroCampo(mov, QStringLiteral("PrezzoMov"));
    const long double valoreMat = NumeroCampo(mov, QStringLiteral("Valore"));
    const long double quantita = NumeroCampo(mov, QStringLiteral("Quantita"));
    const DayNumber data = FieldDay(mov, QStringLiteral("DataMovimento"));
    const QString prodotto = TestoCampo(mov, "IdProdotto");
    long double lavUnitario = 0, lavTotale = 0, ricTotale = 0, ricUnitario = 0;
    const bool quantitaZero = ConfrontaValori(decQuantita, quantita, 0) == 0;
    if (P.ElencoDistinte) {
      for (const TXDatiGenDetCostiMag& d : *P.ElencoDistinte) {
        long double lavoro = 0;
        // For an ordinary load the labour of each bill is calculated and the unit cost comes from
        // the running total: 30 and 20 on 10 pieces give 50 and 5. For a CLV return the caller's
        // price and value are added once for each bill. A zero quantity leaves the calculated unit
        // costs at 0.
        if (!P.FlRientroCLV) {
          lavoro = CalcolaCostoLavorazione(d.KDistinta, data, quantita, 1, P.IdFase);
          lavTotale += lavoro;
          if (!quantitaZero) lavUnitario = lavTotale / quantita;
        } else {
          lavUnitario += P.Prezzo;
          lavTotale += P.Valore;
        }
        if (P.FlGeneraRicarichi) {
          // The base includes the material of the movement and this bill's labour only for an
          // ordinary load without a phase; in the other cases it is the material value given by
          // the caller.
          const long double base =
              !P.FlRientroCLV ? (P.IdFase.isEmpty() ? valoreMat + lavoro : P.ValoreMateriali) : P.ValoreMateriali;
          const long double ric =
              ArrotondaValore(decValore, CalcolaRicarichiProduzioneProdotto(prodotto, d.IdVariante, QString(), data,
                                                                            base, quantita, P.FlRientroCLV ? 1 : -1));
          ricTotale += ric;
          if (!quantitaZero) ricUnitario = ricTotale / quantita;
        }
      }
    }
    lavUnitario = ArrotondaValore(decPrezzo, lavUnitario);
    // Leaves before the detail table is refreshed or changed when there is no cost to record.
    if (ConfrontaValori(decPrezzo, prezzoMat, 0) == 0 && ConfrontaValori(decPrezzo, lavUnitario, 0) == 0 &&
        ConfrontaValori(decPrezzo, ricUnitario, 0) == 0)
      return true;

    RiapriDataSet(dett);
    // The same method serves two kinds of movement; the key column found in the detail table is
    // also the one read from the movement, so both must have it.
    const QString campoChiave =
        dett->FindField(QStringLiteral("KMagTR")) ? QStringLiteral("KMagTR") : QStringLiteral("KMovMag");
    const int chiave = InteroCampo(mov, campoChiave);
    // qGruppoVoci
    const QList<SqlRow> voci =
        AllRows(Database(),
                QStringLiteral("SELECT IdVoceCosto AS IdCosto FROM VociCosto WHERE IdGruppoVoci = "
                               ":IdGruppoVoci ORDER BY IdVoceCosto"),
                {{QStringLiteral("IdGruppoVoci"), TextParam(P.IdGruppoCosti)}});
    const QString divisa = GetDivisaConto(0);
    long double nuovoValore = 0;
    if (!dett->Active()) dett->Open();
    for (const SqlRow& v : voci) {
      const QString voce = v.Text(QStringLiteral("IdCosto")).trimmed();
      // The markup item gets a row only when markups were asked for and their total is not zero.
      if (!vocePrd.isEmpty() && voce.compare(vocePrd, Qt::CaseInsensitive) == 0 &&
          !(P.FlGeneraRicarichi && ConfrontaValori(decValore, ricTotale, 0) != 0))
        continue;
      // An existing row for the same movement and item is updated, so running this again does not
      // double the details.
      if (dett->Locate(campoChiave + QStringLiteral(";IdCosto"), QVariant(QVariantList{chiave, TextParam(voce)}))) {
        dett->Edit();
      } else {
        dett->Append();
        dett->FieldByName(campoChiave)->SetAsInteger(chiave);
        dett->FieldByName(QStringLiteral("IdCosto"))->SetValue(TextParam(voce));
      }
      dett->FieldByName(QStringLiteral("IdDivisa"))->SetValue(TextParam(divisa));
      dett->FieldByName(QStringLiteral("DataCambio"))->SetAsDateTime(MidnightOf(data));
      dett->FieldByName(QStringLiteral("Cambio"))->SetAsFloat(1);
      long double prezzo = 0, importo = 0;
      // The items are told apart by code, without regard to case. An item of the group that
      // matches none, or whose unit cost is not above zero, still gets a row with zero amounts.
      if (voce.compare(voceMat, Qt::CaseInsensitive) == 0 && prezzoMat > 0) {
        prezzo = prezzoMat;
        importo = valoreMat;
      } else if (voce.compare(voceLav, Qt::CaseInsensitive) == 0 && lavUnitario > 0) {
        prezzo = lavUnitario;
        importo = lavTotale;
      } else if (!vocePrd.isEmpty() && voce.compare(vocePrd, Qt::CaseInsensitive) == 0 && ricUnitario > 0) {
        prezzo = ricUnitario;
        importo = ricTotale;
      }
      dett->FieldByName(QStringLiteral("PrezzoDivisa"))->SetAsFloat(prezzo);
      dett->FieldByName(QStringLiteral("ImportoDivisa"))->SetAsFloat(importo);
      dett->FieldByName(QStringLiteral("Importo"))->SetAsFloat(importo);
      dett->Post();
      // Adds up what was really written, so a cost whose item is not in the group does not reach
      // the movement's value.
      nuovoValore += importo;
    }
    // The movement takes the sum of its details: material 100 and labour 50 on 10 pieces give
    // value 150 and price 15. It is put in edit if needed but not posted; saving it is up to the
    // caller.
    if (ConfrontaValori(decValore, nuovoValore, 0) > 0) {
      if (mov->State() != dsEdit && mov->State() != dsInsert) mov->Edit();
      mov->FieldByName(QStringLiteral("Valore"))->SetAsFloat(nuovoValore);
      mov->FieldByName(QStringLiteral("PrezzoMov"))
          ->SetAsFloat(quantitaZero ? 0 : ArrotondaValore(decPrezzo, nuovoValore / quantita));
    }
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

void TDMIBMag::TrovaDistintaBase(const QString& IdProdotto, DayNumber DataElab, int& KDistintaB,
                                 const QString& IdVariante) {
  // The alternative is chosen by the DMIBClv module when there is one; otherwise 0 is passed. The
  // result goes out through KDistintaB.
  const int alternativa = DMIBClv ? DMIBClv->TrovaAlternativa(IdProdotto, IdVariante, DataElab, QString()) : 0;
  KDistintaB = vEspandiDistinta->Trova(IdProdotto, IdVariante, alternativa, std::floor(DataElab));
}

// Both ends of the validity period are included. The time is cut off the date so that an afternoon
// on the last day still falls within a DataFine stored at midnight. Variants are not looked at.
bool TDMIBMag::ProdottoHasDB(const QString& IdProdotto, DayNumber DataElab) {
  // qCheckScheda
  const QVariant n = Database().ScalarValue(
      QStringLiteral("SELECT COUNT(*) FROM PRDArticoliSchedeT WHERE IdProdotto = :IdProdotto AND DataInizio <= :Data "
                     "AND DataFine >= :Data"),
      {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
       {QStringLiteral("Data"), MidnightOf(std::floor(DataElab))}});
  return n.toInt() != 0;
}
