// Stock on hand of a product and of a phase, and the stock checks of a
// document row before it takes goods out.
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;
using stockhelpers::SenzaMagazzino;
using stockhelpers::TestoQuantita;

}  // namespace

// Reads the stock on hand of a product or a phase and decides whether a document row may take its
// quantity out. The readers fill a TInternalGetProgressivi, hand it to InternalGetProgressivi and
// take the totals back from the same structure, rounded to the quantity decimals. The two checks
// first let through the rows that need no check, then set the converted quantity against the stock
// and, on a shortage, compose a text for the user. An answer of true lets the row go on, which for
// some values of FlCheckGiacenza holds even with a shortage.
long double TDMIBMag::LeggiGiacenza(int TipoCalcolo, const QString& IdProdotto, int IdMagazzino,
                                    DayNumber DataDocumento, bool GiacNetta) {
  int esercizio = 0;
  TrovaEsercizioDallaData(DataDocumento, esercizio, false, true, true);
  TInternalGetProgressivi p;
  InitInternalGetProgressivi(p);
  p.TipoCalcolo = 0;
  p.IdProdotto = IdProdotto;
  p.Esercizio = esercizio;
  // Calculation types 1 and 2 read the given warehouse; with the others the warehouse is passed as
  // 0 and IdMagazzino has no effect.
  p.IdMagazzino = (TipoCalcolo == 1 || TipoCalcolo == 2) ? IdMagazzino : 0;
  InternalGetProgressivi(p);
  // The reserved quantity is taken off before rounding, so the net figure is rounded once.
  return ArrotondaValore(Dec(fnQuantita), GiacNetta ? p.Esistenza - p.Prenotata : p.Esistenza);
}

bool TDMIBMag::ControlloGiacenza(int TipoDoc, const QString& IdProdotto, const QString& IdUM, int IdMagazzino,
                                 int FlTipoCausale, int FlCheckGiacenza, long double FattConvProd, long double Qta,
                                 int TipoRigo, int StatoRigo, DayNumber vvData, bool GiacNetta) {
  const int dec = Dec(fnQuantita);
  // Document type 99 has no row type to look up; the null pointer is harmless because the test
  // below checks for 99 before it looks at tipo.
  const TTipoRigoDoc* tipo = TipoDoc != 99 ? TrovaTipoRigoDoc(TipoDoc, QString(), TipoRigo) : nullptr;
  // Rows with nothing to check pass here before any stock is read. The quantity is compared at the
  // quantity decimals, so one that rounds to zero counts as zero. Outside type 99, an unknown row
  // type passes like one that carries no product.
  if (IdProdotto.isEmpty() || IdMagazzino == 0 || ConfrontaValori(dec, Qta, 0) == 0 || FlTipoCausale == 0 ||
      StatoRigo != 2 || (TipoDoc != 99 && (!tipo || !tipo->FlProdotto)))
    return true;
  // A missing warehouse minimum comes back as -1, which keeps it apart from a real minimum of 0.
  // No row comes back for an unknown product or a warehouse with FlEscludiScorta at 1, and scorta
  // then stays 0.
  const auto scorte = FirstRowValues(
      Database(),
      QStringLiteral("SELECT A.FlTipoCarico, COALESCE( A.ScortaMinima, 0 ), COALESCE( D.ScortaMinima, -1 )\n"
                     "FROM Articoli A\n"
                     "LEFT JOIN DettScorte D ON D.IdProdotto = A.IdProdotto AND D.IdMagazzino = :IdMagazzino\n"
                     "WHERE A.IdProdotto = :IdProdotto AND NOT EXISTS ( SELECT 1 FROM Magazzini M"
                     " WHERE M.IdMagazzino = :IdMagazzino AND COALESCE( M.FlEscludiScorta, 0 ) = 1 )"),
      {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}, {QStringLiteral("IdMagazzino"), IdMagazzino}});
  if (scorte && SenzaMagazzino(IntOf(scorte->value(0)))) return true;
  if (MagazzinoEscludeGiacDisp(IdMagazzino, FlCheckGiacenza)) return true;
  // Conversion works on a copy; from here on the comparison and the text use the converted figure,
  // not Qta. A failed conversion throws, since quantities in different units can't be compared.
  long double quantita = Qta;
  if (!ConvQuantitaProdotto(IdProdotto, IdUM, FattConvProd, quantita, false))
    throw XException(QStringLiteral("Impossibile convertire la quantità per controllare le giacenze"));
  // FlCheckGiacenza doubles as the calculation type, so the same value picks the stock that is
  // read and, at the end, the answer on a shortage.
  const long double giacenza = LeggiGiacenza(FlCheckGiacenza, IdProdotto, IdMagazzino, vvData, GiacNetta);
  long double scorta = 0;
  const int calcola = ConfigStore().GetSBAS01()->FlCalcolaScorta();
  if (calcola != 0 && calcola != 2 && scorte) {
    const long double mag = AmountOf(scorte->value(2));
    // The warehouse minimum wins over the article's even when it is 0: with 0 in DettScorte and 5
    // on the article, scorta is 0. At -1 the article's 5 is used.
    scorta = (IdMagazzino != 0 && ConfrontaValori(dec, mag, -1) != 0) ? mag : AmountOf(scorte->value(1));
  }
  // The minimum stock must remain after the row. With 10 on hand and a minimum of 3, a request for
  // 7 passes; a request for 8 falls short and the text gives 1 as missing.
  if (ConfrontaValori(dec, giacenza - scorta, quantita) >= 0) return true;

  QString testo = QStringLiteral("Articolo <") + IdProdotto + QStringLiteral(">\n");
  if (FlCheckGiacenza == 1 || FlCheckGiacenza == 2)
    testo += QStringLiteral("Magazzino <") + QString::number(IdMagazzino) + QStringLiteral(">\n");
  testo += QStringLiteral("\nGiacenza di magazzino insufficiente\n");
  testo += QStringLiteral("Quantità richiesta: ") + TestoQuantita(quantita) + QLatin1Char('\n');
  testo += QStringLiteral("Giacenza attuale: ") + TestoQuantita(giacenza) + QLatin1Char('\n');
  if (ConfrontaValori(dec, scorta, 0) != 0)
    testo += QStringLiteral("Scorta minima: ") + TestoQuantita(scorta) + QLatin1Char('\n');
  testo += QStringLiteral("Quantità mancante: ") + TestoQuantita(quantita - (giacenza - scorta)) + QLatin1Char('\n');
  if (FlCheckGiacenza > 0) Informazione(testo);
  // Values 1 and 3 report the shortage and still let the row pass, while 2 reports it and answers
  // false.
  return FlCheckGiacenza == 1 || FlCheckGiacenza == 3;
}

long double TDMIBMag::LeggiGiacenzaFase(int TipoCalcolo, const TDatiLotti& DatiLotto) {
  // The detail comes from the lot data and the phase is added before the read. The result is the
  // gross stock: unlike LeggiGiacenza, no reserved quantity is taken off.
  TInternalGetProgressivi p = ProgressiviDettaglio(2, TipoCalcolo, DatiLotto);
  p.IdFase = DatiLotto.IdFase;
  InternalGetProgressivi(p);
  return ArrotondaValore(Dec(fnQuantita), p.Esistenza);
}

void TDMIBMag::GetProgressiviProdottiFasi(TGetProgressiviArt& D) {
  // The totals are cleared before the phase is tested, so a caller without a phase gets zeros and
  // not the figures of an earlier call. The customer, supplier and reservation totals stay 0 for a
  // phase.
  D.Esistenza = D.Disponibile = D.ImpCli = D.OrdFor = D.ImpPrd = D.OrdPrd = D.Prenotato = D.PrenotatoOrd = 0;
  if (D.IdFase.isEmpty()) return;
  int esercizio = 0;
  TrovaEsercizioDallaData(D.DataElab, esercizio, false, true, true);
  TInternalGetProgressivi p;
  InitInternalGetProgressivi(p);
  p.IdUnitaProd = D.IdUnitaProd;
  p.FlTipoArt = D.FlTipoArt;
  p.TipoCalcolo = 2;
  p.IdProdotto = D.IdProdotto;
  p.IdVariante = D.IdVariante;
  p.IdUbicazione = D.Gruppo;
  p.IdLotto = D.IdLotto;
  p.IdFase = D.IdFase;
  p.IdMagazzino = D.IdMagazzino;
  p.Esercizio = esercizio;
  // One switch asks for both production totals, so both are filled even when the caller wants one
  // of them in the availability.
  p.FlImpOrd = (D.CKImpPrd || D.CKOrdPrd) ? 1 : 0;
  InternalGetProgressivi(p);
  const int dec = Dec(fnQuantita);
  D.Esistenza = D.Disponibile = ArrotondaValore(dec, p.Esistenza);
  if (p.FlImpOrd == 1) {
    D.ImpPrd = ArrotondaValore(dec, p.ImpPrd);
    D.OrdPrd = ArrotondaValore(dec, p.OrdPrd);
  }
  // With 10 on hand, 6 ordered and 4 committed to production, both switches give 10 + 6 - 4 = 12,
  // and CKImpPrd alone gives 6.
  if (D.CKOrdPrd) D.Disponibile += D.OrdPrd;
  if (D.CKImpPrd) D.Disponibile -= D.ImpPrd;
}

bool TDMIBMag::ControlloGiacenzaFase(int TipoCtrl, int TipoDoc, const TDatiLotti& DatiLotto, const QString& /*IdUM*/,
                                     bool FlTipoCausale, int FlCheckGiacenza, int TipoRigo, int StatoRigo) {
  // A copy, because the location may be cleared below and the caller's data must stay as it is.
  TDatiLotti d = DatiLotto;
  const int dec = Dec(fnQuantita);
  const TTipoRigoDoc* tipo = TipoDoc != 199 ? TrovaTipoRigoDoc(TipoDoc, QString(), TipoRigo) : nullptr;
  // The phase is required when TipoCtrl is 0, as that reading is by phase. FlTipoCausale works the
  // opposite way from ControlloGiacenza: here a set flag ends the check. Type 199 takes the place
  // of 99.
  if (d.Prodotto.isEmpty() || (TipoCtrl == 0 && d.IdFase.isEmpty()) || d.IdMagazzino == 0 ||
      ConfrontaValori(dec, d.Quantita, 0) == 0 || FlTipoCausale || StatoRigo != 2 ||
      (TipoDoc != 199 && (!tipo || !tipo->FlProdotto)) || MagazzinoEscludeGiacDisp(d.IdMagazzino, FlCheckGiacenza))
    return true;
  const bool perUbicazione = DMIBbas ? DMIBbas->TestUbicazione(d.Prodotto, d.IdMagazzino, -1)
                                     : ::TestUbicazione(Database(), d.Prodotto, d.IdMagazzino, -1);
  // Where stock is not kept by location, a location left on the row must narrow neither the
  // reading by phase nor the text.
  if (!perUbicazione) d.Gruppo.clear();
  long double giacenza = 0;
  // This branch reads by product, warehouse and day, with the phase if there is one; variant, lot
  // and location are not handed over. The other branch passes the whole lot data.
  if (TipoCtrl != 0) {
    TGetProgressiviArt g;
    InitGetProgressiviArt(g);
    g.IdProdotto = d.Prodotto;
    g.IdMagazzino = d.IdMagazzino;
    g.DataElab = d.DataDoc;
    if (!d.IdFase.isEmpty()) {
      g.IdFase = d.IdFase;
      GetProgressiviProdottiFasi(g);
    } else {
      GetProgressiviProdotti(g, true);
    }
    giacenza = g.Esistenza;
  } else {
    giacenza = LeggiGiacenzaFase(FlCheckGiacenza, d);
  }
  long double quantita = d.Quantita;
  if (const auto a =
          FirstRowValues(Database(), QStringLiteral("SELECT FlTipoCarico FROM Articoli WHERE IdProdotto = :P"),
                         {{QStringLiteral("P"), TextParam(d.Prodotto)}})) {
    if (SenzaMagazzino(IntOf(a->value(0)))) return true;
    if (!ConvQuantitaProdotto(d.Prodotto, d.IdUM, d.FattConvProd, quantita, false))
      throw XException(QStringLiteral("Impossibile convertire la quantità per controllare le giacenze"));
  }
  // No minimum stock is held back here: with 5 on hand a request for 5 passes, and a request for 8
  // is 3 short.
  if (ConfrontaValori(dec, giacenza, quantita) >= 0) return true;

  QString testo = QStringLiteral(" Articolo <") + d.Prodotto + QStringLiteral(">\n");
  if (!d.IdVariante.isEmpty()) testo += QStringLiteral("Variante <") + d.IdVariante + QStringLiteral(">\n");
  if (!d.IdLotto.isEmpty()) testo += QStringLiteral("Lotto <") + d.IdLotto + QStringLiteral(">\n");
  if (!d.IdFase.isEmpty()) testo += QStringLiteral("Fase <") + d.IdFase + QStringLiteral(">\n");
  if (!d.Gruppo.isEmpty()) testo += QStringLiteral("Ubicazione <") + d.Gruppo + QStringLiteral(">\n");
  if (FlCheckGiacenza == 1 || FlCheckGiacenza == 2)
    testo += QStringLiteral("Magazzino <") + QString::number(d.IdMagazzino) + QStringLiteral(">\n");
  testo += QStringLiteral("\nGiacenza di magazzino insufficiente per fase\n");
  testo += QStringLiteral("Quantità richiesta: ") + TestoQuantita(quantita) + QLatin1Char('\n');
  testo += QStringLiteral("Giacenza attuale: ") + TestoQuantita(giacenza) + QLatin1Char('\n');
  testo += QStringLiteral("Quantità mancante: ") + TestoQuantita(quantita - giacenza) + QLatin1Char('\n');
  if (FlCheckGiacenza > 0) Avviso(testo);
  return FlCheckGiacenza == 1 || FlCheckGiacenza == 3;
}
