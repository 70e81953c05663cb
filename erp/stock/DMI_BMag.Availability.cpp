// Commitments and availability: the refresh of a document's commitment
// movements through the company procedures, the available quantity of a
// product (stock less commitments plus expected receipts) and the
// availability check of a document row and of a detail row.
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockProcedures.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;
using stockhelpers::TestoQuantita;

QString DataFormattata(DayNumber d) {
  QString t;
  FormattaDataTipo(8, t, d);
  return t;
}

bool Escluso(int tipoCarico) {
  return tipoCarico == 10 || tipoCarico == 11 || tipoCarico == 12 || tipoCarico == 13 || tipoCarico == 20;
}

// Whether a document row of the type carries a product (a stock movement
// always does).
bool RigoConProdotto(int TipoDoc, int TipoRigo) {
  // Kind 99 is answered before the table of row types is consulted. For other documents a row type
  // the table does not know counts as carrying no product, so both checks let such a row pass.
  if (TipoDoc == 99) return true;
  const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(TipoDoc, QString(), TipoRigo);
  return tipo && tipo->FlProdotto;
}

// The article's load kind and minimum levels for a warehouse: FlTipoCarico,
// ScortaMinimaArt, DispMinimaArt, ScortaMinimaMag (-1 when none),
// DispMinimaMag (0 when none), ScortaMinimaVar and ScortaMinimaVarMag (-1
// when none); no row when the warehouse ignores minimum stocks.
std::optional<QVariantList> Scorte(TXDatabase& db, const QString& prodotto, const QString& variante, int magazzino) {
  // The left joins keep the article's row when no levels are stored for the warehouse or the
  // variant. The -1 defaults let a stored minimum of 0 be told from a missing one, and callers
  // read the columns by position, so their order must not change.
  return FirstRowValues(
      db,
      QStringLiteral("SELECT A.FlTipoCarico, COALESCE( A.ScortaMinima, 0 ), COALESCE( A.DispMinima, 0 ),"
                     " COALESCE( D.ScortaMinima, -1 ), COALESCE( D.DispMinima, 0 ), COALESCE( V.ScortaMinima, -1 ),"
                     " COALESCE( VM.ScortaMinima, -1 )\n"
                     "FROM Articoli A\n"
                     "LEFT JOIN DettScorte D ON D.IdProdotto = A.IdProdotto AND D.IdMagazzino = :IdMagazzino\n"
                     "LEFT JOIN DettScorteVar V ON V.IdProdotto = A.IdProdotto AND V.IdVariante = :IdVariante"
                     " AND V.IdMagazzino = 0\n"
                     "LEFT JOIN DettScorteVar VM ON VM.IdProdotto = A.IdProdotto AND VM.IdVariante = :IdVariante"
                     " AND VM.IdMagazzino = :IdMagazzino\n"
                     "WHERE A.IdProdotto = :IdProdotto AND NOT EXISTS ( SELECT 1 FROM Magazzini M"
                     " WHERE M.IdMagazzino = :IdMagazzino AND COALESCE( M.FlEscludiScorta, 0 ) = 1 )"),
      {{"IdProdotto", TextParam(prodotto)}, {"IdVariante", TextParam(variante)}, {"IdMagazzino", magazzino}});
}

// The minimum of the product and warehouse: the first of DispMinimaMag and
// DispMinimaArt (when not 0), ScortaMinimaMag (when not -1), ScortaMinimaArt.
long double MinimoProdotto(const QVariantList& s, int dec) {
  const long double scortaArt = AmountOf(s.value(1)), dispArt = AmountOf(s.value(2));
  const long double scortaMag = AmountOf(s.value(3)), dispMag = AmountOf(s.value(4));
  // The two kinds of minimum mark absence differently: 0 for DispMinima, -1 for the warehouse
  // ScortaMinima. With dispMag 0, dispArt 0, scortaMag 0 and scortaArt 5 the answer is 0, because
  // a warehouse level of 0 is a real level and hides the article's 5.
  if (ConfrontaValori(dec, dispMag, 0) != 0) return dispMag;
  if (ConfrontaValori(dec, dispArt, 0) != 0) return dispArt;
  if (ConfrontaValori(dec, scortaMag, -1) != 0) return scortaMag;
  return scortaArt;
}

// The commitments of the product dated up to DataConsegna (not
// provisional, no phase), in the warehouse (0: all), narrowed by variant,
// location and batch when given.
void ImpegniAData(TXDatabase& db, TInternalGetProgressivi& p, int magazzino, DayNumber DataConsegna) {
  // The four sums land in the commitment fields of p that Disponibile reads, replacing what was
  // there. SUM over no rows is null, hence the COALESCE to 0.
  QString sql = QStringLiteral(
      "SELECT COALESCE( SUM( ImpegnatoCli ), 0 ), COALESCE( SUM( OrdinatoFor ), 0 ), COALESCE( SUM( ImpegnatoPrd ), 0 ),"
      " COALESCE( SUM( OrdinatoPrd ), 0 )\nFROM MovImpegno\n"
      "WHERE IdProdotto = :IdProdotto AND COALESCE( IdFase, '' ) = '' AND COALESCE( FlStatoProvvisorio, 0 ) = 0"
      " AND DataConsegna <= :DataConsegna");
  // The limit is the last millisecond of the delivery day, so commitments stored with a time on
  // that day still count. A DataConsegna of 45000.6 becomes day 45000 at 23:59:59.999.
  QVariantMap params{{"IdProdotto", TextParam(p.IdProdotto)},
                     {"DataConsegna", MidnightOf(std::floor(DataConsegna)).addDays(1).addMSecs(-1)}};
  if (magazzino != 0) {
    sql += QStringLiteral(" AND IdMagazzino = :IdMagazzino");
    params.insert("IdMagazzino", magazzino);
  }
  // The column name serves as the parameter name too and goes into the SQL text as it is, so pass
  // only literals here; the value itself is bound. A blank value adds no condition, which means
  // any variant, location or batch.
  auto filtro = [&](const char* colonna, const QString& valore) {
    if (valore.isEmpty()) return;
    sql += QStringLiteral(" AND %1 = :%1").arg(QLatin1String(colonna));
    params.insert(QLatin1String(colonna), valore);
  };
  filtro("IdVariante", p.IdVariante);
  // The location travels as IdUbicazione in p but is matched against the column Gruppo of
  // MovImpegno.
  filtro("Gruppo", p.IdUbicazione);
  filtro("IdLotto", p.IdLotto);
  const auto row = FirstRowValues(db, sql, params);
  p.ImpCli = row ? AmountOf(row->value(0)) : 0;
  p.OrdFor = row ? AmountOf(row->value(1)) : 0;
  p.ImpPrd = row ? AmountOf(row->value(2)) : 0;
  p.OrdPrd = row ? AmountOf(row->value(3)) : 0;
}

long double Disponibile(const TInternalGetProgressivi& p, bool GiacNetta) {
  // Expected receipts add to the stock and commitments reduce it. With stock 100, commitments 30
  // and 20, and receipts 15 and 5, the answer is 70; a Prenotata of 10 makes it 60 when GiacNetta
  // is set. Rounding comes last, once, at the quantity decimals. The result may be negative.
  long double v = p.Esistenza - p.ImpCli - p.ImpPrd + p.OrdFor + p.OrdPrd;
  if (GiacNetta) v -= p.Prenotata;
  return ArrotondaValore(Dec(fnQuantita), v);
}

}  // namespace

// Runs the commitment procedures that suit the document kind, in the order of the table below.
// FlAzione -1 asks for every step of that kind, 0 to 3 for a single one: kind 2 with -1 gives the
// IC and IPP steps, kind 12 gives OF and OPP. Errors do not leave the method; they become a
// warning and false. It opens no transaction of its own.
bool TDMIBMag::AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione) {
  try {
    auto vale = [FlAzione](int azione) { return FlAzione == -1 || FlAzione == azione; };
    const bool ic = vale(0) && (TipoDocumento == 2 || TipoDocumento == 3);
    const bool of = vale(1) && TipoDocumento == 12;
    const bool ipp =
        vale(2) && (TipoDocumento == 2 || TipoDocumento == 5 || TipoDocumento == 22 || TipoDocumento == 33);
    const bool opp = vale(3) && (TipoDocumento == 5 || TipoDocumento == 12 || TipoDocumento == 22 ||
                                 TipoDocumento == 31 || TipoDocumento == 32);
    // A kind and action that select no step are an error of the caller. The exception is caught
    // below, so the caller sees the warning and false.
    if (!ic && !of && !ipp && !opp)
      throw XException(QStringLiteral("Parametri non validi per la funzione AggiornaMovImpegno"));
    const auto* sbas = ConfigStore().GetSBAS01();
    const struct {
      bool applica;
      bool opzione;
      const char* procedura;
    } passi[] = {{ic, sbas->FlGesImpegnatoC(), "spAggiornaMovImpegniIC"},
                 {of, sbas->FlGesOrdinatoF(), "spAggiornaMovImpegniOF"},
                 {ipp, sbas->FlGesImpegnatoP(), "spAggiornaMovImpegniIPP"},
                 {opp, sbas->FlGesOrdinatoP(), "spAggiornaMovImpegniOPP"}};
    for (const auto& p : passi) {
      // A step that suits the document but whose option is off in SBAS 01 is skipped silently, and
      // the method still answers true.
      if (!p.applica || !p.opzione) continue;
      // When ProceduraImpegni is set it takes the place of the database call and receives the same
      // procedure name, document kind and key.
      if (ProceduraImpegni) {
        ProceduraImpegni(QString::fromLatin1(p.procedura), TipoDocumento, KTesta);
      } else {
        // The registration comes before the call because the procedure is then run by name.
        RegistraProcedureMagazzino();
        Database().CallProcedure(QString::fromLatin1(p.procedura),
                                 {QString::number(TipoDocumento), QString::number(KTesta)});
      }
    }
    return true;
  } catch (const std::exception& e) {
    Avviso(QString::fromUtf8(stockmsg::kErroreImpegni) + MessaggioDi(e));
    return false;
  }
}

void TDMIBMag::InitParamCheckDisponibile(TXParamCheckDisp& DatiCheck) { DatiCheck = TXParamCheckDisp(); }

// The units digit of TipoCalcolo chooses the stock: 1 and 2 read the given warehouse, other digits
// read warehouse 0, meaning all. Below 10 the commitments come with the stock read; above 10 they
// are summed up to DataConsegna. So 12 is one warehouse at a date, and 3 is all warehouses with
// undated commitments. DataDocumento only selects the stock year.
long double TDMIBMag::LeggiQtaDisponibile(int TipoCalcolo, const QString& IdProdotto, int IdMagazzino,
                                          DayNumber DataConsegna, DayNumber DataDocumento, bool GiacNetta) {
  int esercizio = 0;
  TrovaEsercizioDallaData(DataDocumento, esercizio, false, true, true);
  TInternalGetProgressivi p;
  InitInternalGetProgressivi(p);
  p.TipoCalcolo = 0;
  p.IdProdotto = IdProdotto;
  p.Esercizio = esercizio;
  p.IdMagazzino = (TipoCalcolo % 10 == 1 || TipoCalcolo % 10 == 2) ? IdMagazzino : 0;
  p.FlImpOrd = TipoCalcolo < 10 ? 1 : 0;
  InternalGetProgressivi(p);
  // This must follow the stock read, since it overwrites the four commitment fields of p and
  // leaves the stock and Prenotata as read.
  if (TipoCalcolo > 10) ImpegniAData(Database(), p, p.IdMagazzino, DataConsegna);
  return Disponibile(p, GiacNetta);
}

// Works like LeggiQtaDisponibile for a detail row. ProgressiviDettaglio fills p from the row, and
// the variant, location and batch it holds also narrow the dated commitments.
long double TDMIBMag::LeggiQtaDisponibileDettaglio(int TipoCalcolo, const TDatiLotti& DatiLotto, DayNumber DataConsegna,
                                                   DayNumber /*DataDocumento*/, bool GiacNetta) {
  TInternalGetProgressivi p = ProgressiviDettaglio(1, TipoCalcolo, DatiLotto);
  p.IdDimensioneD = DatiLotto.IdDimensioneD;
  p.FlImpOrd = TipoCalcolo < 10 ? 1 : 0;
  InternalGetProgressivi(p);
  if (TipoCalcolo > 10) ImpegniAData(Database(), p, p.IdMagazzino, DataConsegna);
  return Disponibile(p, GiacNetta);
}

// True means the row may go on. The units digit of FlCheckDisponibilita sets the outcome of a
// shortage: 1 and 3 warn and accept, other digits refuse. The message appears only when the whole
// value is above 0, so 0 refuses in silence. ParamCheck carries the last values checked from one
// call to the next, so the caller must keep it between calls on the same row.
bool TDMIBMag::ControlloDisponibilita(int TipoDoc, TXParamCheckDisp& ParamCheck, const QString& IdProdotto,
                                      const QString& IdUM, int IdMagazzino, int FlCheckDisponibilita,
                                      long double FattConvProd, long double Qta, int TipoRigo, int StatoRigo,
                                      DayNumber DataConsegna, DayNumber DataDocumento, int KOrdineR,
                                      long double QtaSaldo) {
  const int dec = Dec(fnQuantita);
  const int tipo = FlCheckDisponibilita % 10;
  // Only rows in state 2 with a product, a warehouse and a quantity are checked. The others pass
  // and leave ParamCheck as it was.
  if (IdProdotto.isEmpty() || IdMagazzino == 0 || ConfrontaValori(dec, Qta, 0) == 0 || StatoRigo != 2) return true;
  const int calcolaScorta = ConfigStore().GetSBAS01()->FlCalcolaScorta();
  // The warehouse matters when availability is read for one warehouse, or when minimum levels are
  // in use (2 or more), since those can differ by warehouse. Otherwise changing it does not call
  // for a new check.
  const bool conMagazzino =
      tipo == 1 || tipo == 2 || FlCheckDisponibilita == 11 || FlCheckDisponibilita == 12 || calcolaScorta >= 2;
  // Codes are compared without regard to case and quantities at their decimals. The delivery date
  // counts only in the dated modes, and by whole day: a new time on the same day is no change.
  const bool cambiato = ParamCheck.IdProdotto.compare(IdProdotto, Qt::CaseInsensitive) != 0 ||
                        ParamCheck.IdUM.compare(IdUM, Qt::CaseInsensitive) != 0 ||
                        ConfrontaValori(dec, ParamCheck.Quantita, Qta) != 0 ||
                        (conMagazzino && ParamCheck.IdMagazzino != IdMagazzino) ||
                        (FlCheckDisponibilita > 10 && std::floor(ParamCheck.DataConsegna) != std::floor(DataConsegna));
  // An unchanged row passes at once, which keeps a shortage already accepted with a warning from
  // being announced again.
  if (!cambiato) return true;
  ParamCheck.IdProdotto = IdProdotto;
  ParamCheck.IdUM = IdUM;
  ParamCheck.Quantita = Qta;
  ParamCheck.IdMagazzino = IdMagazzino;
  ParamCheck.DataConsegna = DataConsegna;
  if (!RigoConProdotto(TipoDoc, TipoRigo)) return true;

  TXDatabase& db = Database();
  // No variant is given because this check works on the whole product; MinimoProdotto uses only
  // the article and warehouse levels.
  const auto scorte = Scorte(db, IdProdotto, QString(), IdMagazzino);
  if (scorte && Escluso(IntOf(scorte->value(0)))) return true;
  if (MagazzinoEscludeGiacDisp(IdMagazzino, TipoDoc == 2 ? tipo : FlCheckDisponibilita)) return true;

  const long double disponibile =
      LeggiQtaDisponibile(FlCheckDisponibilita, IdProdotto, IdMagazzino, DataConsegna, DataDocumento, true);
  // A row that fulfils an order row takes beyond the residual already
  // committed only what exceeds it.
  long double quantita = KOrdineR != 0 ? std::max<long double>(0, Qta - QtaSaldo) : Qta;
  // With Qta 10 and QtaSaldo 8 only 2 are checked; with Qta 6 the difference is held at 0 and the
  // row passes here.
  if (ConfrontaValori(dec, quantita, 0) == 0) return true;
  // The quantity is converted in place, after the residual was taken off, so Qta and QtaSaldo must
  // be in the same unit. The comparison and the message below use the converted figure.
  if (!ConvQuantitaProdotto(IdProdotto, IdUM, FattConvProd, quantita, false)) {
    throw XException(QStringLiteral("Impossibile convertire la quantità per controllare le giacenze"));
  }
  const long double minimo = (calcolaScorta < 2 || !scorte) ? 0 : MinimoProdotto(*scorte, dec);
  // The minimum has to remain after the withdrawal. With 50 available and a minimum of 10, a
  // request for 40 passes and one for 45 is short by 5, the figure shown as missing.
  if (ConfrontaValori(dec, disponibile - minimo, quantita) >= 0) return true;

  QString testo = QStringLiteral("Articolo <") + IdProdotto + QStringLiteral(">\n");
  if (tipo == 1 || tipo == 2)
    testo += QStringLiteral(" Magazzino <") + QString::number(IdMagazzino) + QStringLiteral(">\n");
  testo += QStringLiteral("\nDisponibilità di magazzino insufficiente\n");
  testo += QStringLiteral("Quantità richiesta: ") + TestoQuantita(quantita) + QLatin1Char('\n');
  if (FlCheckDisponibilita < 10) {
    testo += QStringLiteral("Quantità disponibile: ") + TestoQuantita(disponibile) + QLatin1Char('\n');
  } else {
    testo += QStringLiteral("Quantita disponibile al ") + DataFormattata(DataConsegna) + QStringLiteral(": ") +
             TestoQuantita(disponibile) + QLatin1Char('\n');
  }
  if (ConfrontaValori(Dec(fnValoreIT), minimo, 0) != 0) {
    testo += QStringLiteral("Scorta minima: ") + TestoQuantita(minimo) + QLatin1Char('\n');
  }
  testo += QStringLiteral("Quantità mancante: ") + TestoQuantita(quantita - (disponibile - minimo)) + QLatin1Char('\n');
  if (FlCheckDisponibilita > 0) Avviso(testo);
  // An accepted shortage keeps the stored values, so the same row is not warned about twice. A
  // refused one resets them below, so that its values are not remembered as already checked.
  if (tipo == 1 || tipo == 3) return true;
  InitParamCheckDisponibile(ParamCheck);
  return false;
}

// The check of a detail row follows the same steps as ControlloDisponibilita but keeps no memory:
// each call reads the stock again and may warn again. The full quantity is compared, with no order
// residual taken off.
bool TDMIBMag::ControlloDisponibilitaDettaglio(int TipoDoc, const TDatiLotti& DatiLotto, int FlCheckDisponibilita,
                                               int TipoRigo, int StatoRigo, DayNumber DataConsegna) {
  const int dec = Dec(fnQuantita);
  const int tipo = FlCheckDisponibilita % 10;
  const TDatiLotti& d = DatiLotto;
  if (d.Prodotto.isEmpty() || d.IdMagazzino == 0 || ConfrontaValori(dec, d.Quantita, 0) == 0 || StatoRigo != 2) {
    return true;
  }
  if (!RigoConProdotto(TipoDoc, TipoRigo)) return true;
  TXDatabase& db = Database();
  const auto scorte = Scorte(db, d.Prodotto, d.IdVariante, d.IdMagazzino);
  if (scorte && Escluso(IntOf(scorte->value(0)))) return true;
  if (MagazzinoEscludeGiacDisp(d.IdMagazzino, TipoDoc == 2 ? tipo : FlCheckDisponibilita)) return true;

  const long double disponibile = LeggiQtaDisponibileDettaglio(FlCheckDisponibilita, d, DataConsegna, d.DataDoc, true);
  long double quantita = d.Quantita;
  if (!ConvQuantitaProdotto(d.Prodotto, d.IdUM, d.FattConvProd, quantita, false)) {
    throw XException(QStringLiteral("Impossibile convertire la quantità per controllare le giacenze"));
  }
  long double minimo = 0;
  // Minimum levels are stored by product, variant and warehouse, so none is applied when the row
  // names a batch or a location.
  if (d.IdLotto.isEmpty() && d.Gruppo.isEmpty() && ConfigStore().GetSBAS01()->FlCalcolaScorta() >= 2 && scorte) {
    minimo = -1;
    if (!d.IdVariante.isEmpty()) {
      const long double varMag = AmountOf(scorte->value(6)), var = AmountOf(scorte->value(5));
      // The variant's level for this warehouse wins over its level stored under warehouse 0. With
      // -1 and 4 the minimum is 4; with 0 and 4 it is 0, as only -1 means none.
      minimo = ConfrontaValori(dec, varMag, -1) != 0 ? varMag : var;
    }
    // A minimum still at -1 means there is no variant or no level for it, and the product's own
    // minimum is used.
    if (ConfrontaValori(dec, minimo, -1) == 0) minimo = MinimoProdotto(*scorte, dec);
  }
  if (ConfrontaValori(dec, disponibile - minimo, quantita) >= 0) return true;

  QString testo = QStringLiteral("Articolo <") + d.Prodotto + QStringLiteral(">\n");
  if (!d.IdVariante.isEmpty()) testo += QStringLiteral(" Variante <") + d.IdVariante + QStringLiteral(">\n");
  if (!d.Gruppo.isEmpty()) testo += QStringLiteral(" Ubicazione <") + d.Gruppo + QStringLiteral(">\n");
  if (!d.IdLotto.isEmpty()) testo += QStringLiteral(" Lotto <") + d.IdLotto + QStringLiteral(">\n");
  if (!d.IdDimensioneD.isEmpty()) testo += QStringLiteral(" Dettaglio <") + d.IdDimensioneD + QStringLiteral(">\n");
  if (tipo == 1 || tipo == 2) {
    testo += QStringLiteral(" Magazzino <") + QString::number(d.IdMagazzino) + QStringLiteral(">\n");
  }
  testo += QStringLiteral("\nDisponibilità di magazzino insufficiente\n");
  testo += QStringLiteral("Quantità richiesta: ") + TestoQuantita(quantita) + QLatin1Char('\n');
  if (FlCheckDisponibilita < 10) {
    testo += QStringLiteral("Quantità disponibile: ") + TestoQuantita(disponibile) + QLatin1Char('\n');
  } else {
    testo += QStringLiteral("Quantità disponibile al ") + DataFormattata(DataConsegna) + QStringLiteral(": ") +
             TestoQuantita(disponibile) + QLatin1Char('\n');
  }
  if (ConfrontaValori(Dec(fnValoreIT), minimo, 0) != 0) {
    testo += QStringLiteral("Scorta minima: ") + TestoQuantita(minimo) + QLatin1Char('\n');
  }
  testo += QStringLiteral("Quantità mancante: ") + TestoQuantita(quantita - (disponibile - minimo)) + QLatin1Char('\n');
  if (FlCheckDisponibilita > 0) Avviso(testo);
  // Kinds 1 and 3 only warn, so 11 and 13 also let the row through, while 2 and 12 refuse it.
  return tipo == 1 || tipo == 3;
}
