// The project valuation's actual values (stock, production, labour,
// supplier and customer documents), expected values (the open residue of
// supplier, subcontractor and customer orders) and the invoiced amount.
#include <QDate>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/RowValues.h"
#include "erp/base/VatTables.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/procedures/CalcolaValoriProgetti.h"
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;
using procedurehelpers::Magazzino;

namespace {

// The sign of a document type: -1 for the credit notes of the invoice
// types, 1 for the others and for a type not in the list.
int Segno(int tipo) {
  // Without the module or its list of types every document counts as positive.
  if (!DMIBase || !DMIBase->XElencoTipiDocFatture()) return 1;
  const int s = DMIBase->XElencoTipiDocFatture()->GetTipoDocumento(tipo).FlSegno;
  return s < 0 ? -1 : 1;
}

// Seconds to hours at 2 decimals.
long double Ore(long double secondi) { return ArrotondaValore(2, secondi / 3600); }

// The unit written beside the quantities that Ore has turned into hours, in the production
// deposits and events.
QString UmOre() { return ConfigStore().GetSPRB01()->UMOre(); }

// Reason VEN, series 1 and number 25 give VEN/1/25. The column names are parameters because the
// queries do not all call them the same.
QString Rif3(const SqlRow& r, const char* a = "IdCausale", const char* b = "Serie", const char* c = "Numero") {
  return r.Text(QLatin1String(a)) + QLatin1Char('/') + r.Text(QLatin1String(b)) + QLatin1Char('/') +
         r.Text(QLatin1String(c));
}
QString Rif2(const SqlRow& r, const char* a, const char* b) {
  return r.Text(QLatin1String(a)) + QLatin1Char('/') + r.Text(QLatin1String(b));
}

// The detail row of a stock movement: the reference is the reason and
// the protocol, with no series.
ValoriProgettiD DettaglioMovimento(const SqlRow& r, int costoRic, int tipoDoc, long double qta, long double prezzo,
                                   long double valore, const char* chiave) {
  ValoriProgettiD d;
  d.FlCostoRic = costoRic;
  d.FlVoce = 1;
  d.FlTipoDoc = tipoDoc;
  d.RifDoc = Rif2(r, "IdCausale", "Protocollo");
  d.Serie = 0;
  d.Numero = r.Int(QStringLiteral("Protocollo"));
  d.IdCausale = r.Text(QStringLiteral("IdCausale"));
  d.DataDoc = r.Day(QStringLiteral("DataMovimento"));
  d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
  d.IdUm = r.Text(QStringLiteral("IdUm"));
  d.Qta = qta;
  d.Prezzo = prezzo;
  d.Valore = valore;
  // The key column differs by query (KMovMag for stock movements, KMagTR for production), so the
  // caller names it.
  d.KRigoDoc = r.Int(QLatin1String(chiave));
  return d;
}

// The detail row of a document row: the reference is reason, series and
// number; quantity and value carry `segno`, the document type's sign.
ValoriProgettiD DettaglioDocumento(const SqlRow& r, int costoRic, int voce, int tipoDoc, int segno,
                                   const char* chiave = "KRigo") {
  // DettaglioDaRigo fills the record first; the assignments below then replace its reference, unit
  // and amounts, so they must stay after it.
  ValoriProgettiD d = DettaglioDaRigo(r, costoRic, voce, tipoDoc, chiave);
  d.RifDoc = Rif3(r);
  d.IdUm = r.Text(QStringLiteral("IdUm1"));
  // Only quantity and value take the sign. A credit note row of 2 pieces at 10, worth 20, is
  // written as -2 and -20 with the price still 10.
  d.Qta = r.Amount(QStringLiteral("Quantita")) * segno;
  d.Prezzo = r.Amount(QStringLiteral("Prezzo"));
  d.Valore = r.Amount(QStringLiteral("ControValoreNN")) * segno;
  return d;
}

// Answers 0 when the article table is not there or the lookup gives no valid value, so an unknown
// product is priced from a zero cost rather than stopping the valuation.
long double ArticoloNumero(const QString& prodotto, const char* colonna) {
  if (!DMIBase || !DMIBase->lkArticoli) return 0;
  const QVariant v = DMIBase->lkArticoli->Lookup(QStringLiteral("IdProdotto"), prodotto, QLatin1String(colonna));
  return v.isValid() ? AmountOf(v) : 0;
}

// A stock movement of the project valued: at its own value when valued at
// the movement (type 99, mode 1, a value), pro rata to the detail quantity;
// else at the price the stock rules give, at the row's valuation type and
// list (for revenue, `ricavo`, the module's own when the row names none, and
// the selling price too). Quantities and values carry the row's sign.
struct MovimentoValutato {
  long double quantita = 0, prezzo = 0, valore = 0, valoreDet = 0;
};
// Gives two values for each movement: `valore` goes into the project's total and `valoreDet` into
// the detail row. They can differ only when the movement is valued at its own value and has a
// detail quantity; in the other cases both are the same amount.
MovimentoValutato ValutaMovimento(const SqlRow& r, bool ricavo, const QString& idProgetto) {
  using V = TXCalcolaValoriProgetti;
  const int F = r.Int(QStringLiteral("Fattore"));
  const long double qtaDet = r.Amount(QStringLiteral("QtaDet"));
  const long double quantita = r.Amount(QStringLiteral("Quantita"));
  // A zero detail quantity means that the whole movement counts for the project.
  const long double Q = V::QuantitaZero(qtaDet) ? quantita : qtaDet;
  const long double valoreMov = r.Amount(QStringLiteral("Valore"));
  const int tipoVal = r.Int(QStringLiteral("FlTipoVal"));
  MovimentoValutato v;
  v.quantita = Q * F;
  if (tipoVal == 99 && r.Int(QStringLiteral("ModalitaValutaz")) == 1 && !V::ValoreZero(valoreMov)) {
    v.prezzo = r.Amount(QStringLiteral("PrezzoMov"));
    // Both quantities must be non-zero, since the movement's is the divisor below. A movement of
    // 10 worth 100, with price 12, detail quantity 4 and factor 1, gives a total value of 100 / 10
    // * 4 = 40 and a detail value of 4 * 12 = 48: the total follows the movement's value, the
    // detail its price.
    if (!V::QuantitaZero(qtaDet) && !V::QuantitaZero(quantita)) {
      v.valore = V::Arrotonda(valoreMov / quantita * qtaDet * F);
      v.valoreDet = V::Arrotonda(qtaDet * v.prezzo * F);
    } else {
      // With no detail quantity to share it by, the movement's value is taken whole.
      v.valore = v.valoreDet = V::Arrotonda(F * valoreMov);
    }
    return v;
  }
  TCalcolaPrezzoDB c;
  Magazzino().InitCalcolaPrezzo(c);
  // The row's valuation type counts from 1 and the price engine's from 0, so row type 1 is passed
  // as 0. A cost uses the row's type whatever it is; a revenue does so only from 1 to 98, and a
  // type such as 0 or 99 takes the module's settings.
  if (!ricavo || (tipoVal >= 1 && tipoVal <= 98)) {
    c.TipoValore = tipoVal - 1;
    c.IdListino = r.Text(QStringLiteral("IdListinoVal"));
  } else {
    const auto* scom = ConfigStore().GetSCOM01();
    // The module's type goes in as it stands, without the subtraction made for the row's.
    c.TipoValore = scom->FlTipoValMatRC();
    c.IdListino = scom->IdListinoCons();
  }
  c.IdMagazzino = r.Int(QStringLiteral("IdMagazzino1"));
  c.IdComponente = r.Text(QStringLiteral("IdProdotto"));
  c.IdVarianteComp = r.Text(QStringLiteral("IdVariante"));
  c.DataElaborazione = r.Day(QStringLiteral("DataMovimento"));
  c.CostoStandard = ArticoloNumero(c.IdComponente, "CostoStandard");
  if (ricavo) c.PrezzoVendita = ArticoloNumero(c.IdComponente, "Prezzo");
  c.IdProgetto = idProgetto;
  // The price comes back in v.prezzo, which until here is 0; the value below is computed from it,
  // so the call has to come first.
  SDBA_CalcolaPrezzoDB(c, v.prezzo, 0);
  v.valore = v.valoreDet = V::Arrotonda(Q * v.prezzo * F);
  return v;
}

// The line of a load type by kind (1 actual, 2 expected): below 10
// materials, 11 labour, 12 processing, anything else above 9 sundries.
int VoceCarico(int carico, int tipo) {
  if (carico < 10) return tipo;
  if (carico == 11) return 3 + tipo;
  if (carico == 12) return 6 + tipo;
  return 9 + tipo;
}

}  // namespace

// ---------------------------------------------------------------------------
// materials

void TXCalcolaValoriProgetti::CalcolaConsuntivoMateriali() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 0 AND FlVoce = 1"));
  FMaxNumOrdine = 0;
  FTMaterialiCC = Arrotonda(ScriviMovimentiMateriali(
      AllRows(Db(), TestoConLimiteData(m.qConsCostiMatNoPRD->CommandText()), ParametriLimiteData()), false));
}

// Values the movements and answers their sum, which the callers round and store. The sum is built
// even when no detail is wanted; only the writing of the rows is skipped. Numbering goes on from
// FMaxNumOrdine, so the caller resets that first when it starts a new line.
long double TXCalcolaValoriProgetti::ScriviMovimentiMateriali(const QList<SqlRow>& righe, bool ricavo) {
  const bool dettaglio = DettaglioAttivo();
  long double somma = 0;
  for (const SqlRow& r : righe) {
    const MovimentoValutato v = ValutaMovimento(r, ricavo, FIdProgetto);
    somma += v.valore;
    if (!dettaglio) continue;
    // The detail row takes valoreDet while the sum takes valore, so the rows of a project need not
    // add up exactly to its total.
    FDatiValD = DettaglioMovimento(r, ricavo ? 1 : 0, 99, v.quantita, v.prezzo, v.valoreDet, "KMovMag");
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  }
  return somma;
}

// Production materials go on top of what CalcolaConsuntivoMateriali left. Nothing is cleared and
// the numbering is not restarted, because that would drop or renumber the rows already written for
// the same line. The values are taken as read, without passing through ValutaMovimento.
void TXCalcolaValoriProgetti::CalcolaConsuntivoMaterialiProduzione() {
  TDMISCom& m = M();
  const bool dettaglio = DettaglioAttivo();
  long double somma = 0;
  for (const SqlRow& r :
       AllRows(Db(), TestoConLimiteData(m.XSQLConsCostiMatPRD->CommandText()), ParametriLimiteData())) {
    const long double valore = r.Amount(QStringLiteral("Valore"));
    somma += valore;
    if (!dettaglio) continue;
    FDatiValD = DettaglioMovimento(r, 0, 199, r.Amount(QStringLiteral("Quantita")),
                                   r.Amount(QStringLiteral("PrezzoMov")), valore, "KMagTR");
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  }
  FTMaterialiCC = Arrotonda(FTMaterialiCC + somma);
}

// The configured source decides where material revenue comes from: 0 sums signed totals by
// document type, 1 takes one unsigned total, 2 values the stock movements as revenue.
void TXCalcolaValoriProgetti::CalcolaRicaviMateriali() {
  TDMISCom& m = M();
  const int fonte = ConfigStore().GetSCOM01()->FlTipoCalcRCM();
  // An unknown source leaves before the clearing, so the rows and the total already there stay as
  // they are.
  if (fonte < 0 || fonte > 2) return;
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 1 AND FlVoce = 1"));
  FMaxNumOrdine = 0;
  const QVariantMap p = ParametriLimiteData();
  const bool dettaglio = DettaglioAttivo();
  // Shared by sources 0 and 1, which write document rows; source 2 writes its own through
  // ScriviMovimentiMateriali.
  auto scrivi = [&](const SqlRow& r, int tipoDoc, int segno, const char* chiave) {
    FDatiValD = DettaglioDocumento(r, 1, 1, tipoDoc, segno, chiave);
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  };
  if (fonte == 0) {
    const QList<SqlRow> totali = AllRows(Db(), TestoConLimiteData(m.qConsRicMatF->CommandText()), p);
    // The old rows are already cleared here, so a project without documents ends with no detail
    // and its total untouched.
    if (totali.isEmpty()) return;
    // Each type's total is signed and rounded before it is added: 100 of invoices and 30 of credit
    // notes give 70. This branch adds to FTMaterialiCR where the other two assign it, so it counts
    // on the total being zero at the start.
    for (const SqlRow& r : totali)
      FTMaterialiCR += Arrotonda(r.Amount(QStringLiteral("Totale")) * Segno(r.Int(QStringLiteral("FlTipoDocumento"))));
    if (!dettaglio) return;
    // The rows are written with document type 1 whatever their own type is; a credit note shows
    // only by its negative quantity and value.
    for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsRicMatFValD->CommandText()), p))
      scrivi(r, 1, Segno(r.Int(QStringLiteral("TipoDocumento"))), "KFattCliR");
  } else if (fonte == 1) {
    const QList<SqlRow> totali = AllRows(Db(), TestoConLimiteData(m.qConsRicMatB->CommandText()), p);
    if (totali.isEmpty()) return;
    // Only the first row is read: this query is expected to give a single total.
    FTMaterialiCR = Arrotonda(totali.first().Amount(QStringLiteral("Totale")));
    if (!dettaglio) return;
    for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsRicMatBValD->CommandText()), p))
      scrivi(r, 0, 1, "KBolleCliR");
  } else {
    const QList<SqlRow> righe = AllRows(Db(), TestoConLimiteData(m.qConsRicMatM->CommandText()), p);
    if (righe.isEmpty()) return;
    FTMaterialiCR = Arrotonda(ScriviMovimentiMateriali(righe, true));
  }
}

// ---------------------------------------------------------------------------
// labour

void TXCalcolaValoriProgetti::CalcolaManodopera() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlVoce = 4"));
  FMaxNumOrdine = 0;
  QVariantMap p = ParametriLimiteData();
  // The value is 1 only when both flags are set; the accrual date alone changes nothing in a
  // valuation without a date limit.
  p.insert(QStringLiteral("FlCompetenza"), FFlTemporanea && FFlDataCompetenza ? 1 : 0);
  // The parameter's declared type goes to TestoConLimiteData and its value into `p`; the two must
  // carry the same name.
  const QList<QPair<QString, QString>> extra{{QStringLiteral("FlCompetenza"), QStringLiteral("smallint")}};
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsManodopera->CommandText(), extra), p)) {
    FTManodoperaCC += r.Amount(QStringLiteral("TotCosto"));
    FTManodoperaCR += r.Amount(QStringLiteral("TotRicavo"));
  }
  // Rounded once after the sum, so that small amounts are not lost row by row: at two decimals
  // 0.004 and 0.004 give 0.01, while rounding each of them first would give 0.
  FTManodoperaCC = Arrotonda(FTManodoperaCC);
  FTManodoperaCR = Arrotonda(FTManodoperaCR);
  if (DettaglioAttivo()) {
    const bool nettoSconti = ConfigStore().GetSCOM01()->FlTrattaScontiTariffa();
    for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.XSQLConsManodoperaFattValD->CommandText(), extra), p)) {
      const int tipo = r.Int(QStringLiteral("FlTipoDocumento"));
      ValoriProgettiD d;
      d.FlVoce = 4;
      d.FlTipoDoc = tipo;
      d.DataDoc = r.Day(QStringLiteral("DataMovimento"));
      d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
      d.IdUm = r.Text(QStringLiteral("IdUm1"));
      d.Qta = r.Amount(QStringLiteral("Quantita"));
      d.KRigoDoc = r.Int(QStringLiteral("KRigo"));
      d.Numero = r.Int(QStringLiteral("Protocollo"));
      // Rows of type 11 are referred to by reason and protocol and keep their series; the others
      // by Esercizio and Protocollo, with no series.
      if (tipo == 11) {
        d.RifDoc = Rif2(r, "IdCausale", "Protocollo");
        d.Serie = r.Int(QStringLiteral("Serie"));
        d.IdCausale = r.Text(QStringLiteral("IdCausale"));
      } else {
        d.RifDoc = Rif2(r, "Esercizio", "Protocollo");
        d.Serie = 0;
      }
      d.NumOrdine = ++FMaxNumOrdine;
      d.FlCostoRic = 0;
      d.Prezzo = r.Amount(QStringLiteral("Costo"));
      d.Valore = r.Amount(QStringLiteral("ImportoCosto"));
      // A copy is handed on, so `d` keeps its common fields and can be changed below into the
      // revenue row of the same movement.
      FDatiValD = d;
      ScriviDettaglioValore(FDatiValD);
      // Only rows of type 90 bring a revenue; the others end with their cost row.
      if (tipo != 90) continue;
      // The revenue of the movement: the tariff, or the value over the
      // hours net of discounts (a movement of no hours has price 0).
      const long double ricavo = r.Amount(QStringLiteral("Controvalore"));
      d.NumOrdine = ++FMaxNumOrdine;
      d.FlCostoRic = 1;
      d.Valore = ricavo;
      // With discounts netted, a value of 90 over 2 hours gives price 45 whatever tariff the row
      // carries.
      if (nettoSconti)
        d.Prezzo = QuantitaZero(d.Qta) ? 0 : Arrotonda(ricavo / d.Qta);
      else
        d.Prezzo = r.Amount(QStringLiteral("Prezzo"));
      FDatiValD = d;
      ScriviDettaglioValore(FDatiValD);
    }
  }
  FMaxNumOrdineMan = FMaxNumOrdine;
}

// ---------------------------------------------------------------------------
// processing and sundries

void TXCalcolaValoriProgetti::CalcolaCostiLavorazioniVarie() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 0 AND FlVoce in (7, 10)"));
  FMaxNumOrdine = 0;
  QVariantMap p = ParametriLimiteData();
  p.insert(QStringLiteral("FlCompetenza"), FFlTemporanea && FFlDataCompetenza ? 1 : 0);
  const QList<QPair<QString, QString>> extra{{QStringLiteral("FlCompetenza"), QStringLiteral("smallint")}};
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsCostiLV->CommandText(), extra), p)) {
    // The sign turns a credit note's total into a reduction: a total of 50 on such a type takes 50
    // off the cost.
    const long double V =
        Arrotonda(r.Amount(QStringLiteral("Totale")) * Segno(r.Int(QStringLiteral("FlTipoDocumento"))));
    if (r.Int(QStringLiteral("FlTipoCarico")) == 12)
      FTLavorazioniCC += V;
    else
      FTVarieCC += V;
  }
  if (DettaglioAttivo()) {
    for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsCostiLVValD->CommandText(), extra), p)) {
      // Two different columns are at work: FlTipoDocumento is the type written on the row,
      // TipoDocumento the one that gives the sign.
      FDatiValD =
          DettaglioDocumento(r, 0, r.Int(QStringLiteral("FlTipoCarico")) == 12 ? 7 : 10,
                             r.Int(QStringLiteral("FlTipoDocumento")), Segno(r.Int(QStringLiteral("TipoDocumento"))));
      FDatiValD.NumOrdine = ++FMaxNumOrdine;
      ScriviDettaglioValore(FDatiValD);
    }
    // Adds the labour rows whose FlGenFatFor is null or 0, as detail only; they continue the
    // numbering of the document rows above.
    ScriviManodoperaLV(0, QStringLiteral("COALESCE(R.FlGenFatFor, 0) = 0"));
  }
  FMaxNumOrdineLV = FMaxNumOrdine;
}

// Lists as detail the labour movements of load types 10, 12 and 13, at cost or at revenue. It
// touches no total, so a caller must have its amounts from its own queries. `condizione` is
// spliced into the statement as SQL text and must be a fixed fragment, never a value.
void TXCalcolaValoriProgetti::ScriviManodoperaLV(int FlCostoRic, const QString& condizione) {
  TDMISCom& m = M();
  QString where = QStringLiteral("R.IdProgetto = :IdProgetto AND A.FlTipoCarico IN (10, 12, 13) AND ") + condizione;
  QVariantMap p{{QStringLiteral("IdProgetto"), TextParam(FIdProgetto)}};
  // This statement does not go through TestoConLimiteData, so the date limit is added here by
  // hand; the document's date comes before the movement's when there is one.
  if (FFlTemporanea) {
    where += QStringLiteral(" AND COALESCE(R.DataDocumento, R.DataMovimento) <= :DataMax");
    p.insert(QStringLiteral("DataMax"), MidnightOf(FDataMaxElab));
  }
  // Works on a copy of the text, leaving the module's query as it was for the next call. The
  // marker replaced below must be present in that text exactly as written, or the conditions would
  // not get in.
  QString sql = m.qConsManodoperaValD->CommandText();
  sql = sql.replace(QStringLiteral("{WHERE XWHERE}"), QStringLiteral("WHERE ") + where) +
        QStringLiteral(" ORDER BY R.KMovManodoperaR");
  for (const SqlRow& r : AllRows(Db(), sql, p)) {
    ValoriProgettiD d;
    d.NumOrdine = ++FMaxNumOrdine;
    d.FlCostoRic = FlCostoRic;
    d.FlVoce = r.Int(QStringLiteral("FlTipoCarico")) == 12 ? 7 : 10;
    d.FlTipoDoc = 90;
    d.RifDoc = Rif2(r, "Esercizio", "Protocollo");
    d.Serie = 0;
    d.Numero = r.Int(QStringLiteral("Protocollo"));
    d.DataDoc = r.Day(QStringLiteral("DataMovimento"));
    d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
    d.IdUm = r.Text(QStringLiteral("IdUm1"));
    d.Qta = r.Amount(QStringLiteral("Quantita"));
    // The cost side reads Costo and ImportoCosto, the revenue side Prezzo and Controvalore, from
    // the same movement.
    d.Prezzo = FlCostoRic == 0 ? r.Amount(QStringLiteral("Costo")) : r.Amount(QStringLiteral("Prezzo"));
    d.Valore = FlCostoRic == 0 ? r.Amount(QStringLiteral("ImportoCosto")) : r.Amount(QStringLiteral("Controvalore"));
    d.KRigoDoc = r.Int(QStringLiteral("KMovManodoperaR"));
    FDatiValD = d;
    ScriviDettaglioValore(FDatiValD);
  }
}

// Puts one production value on labour, processing or sundries as the configuration says, then
// writes its detail row. Types 0 and 10 follow the operators' setting, 1 and 11 the resources';
// those from 10 up come from CalcolaEventiProduzione. An unknown type or setting returns before
// any total or counter has moved.
void TXCalcolaValoriProgetti::AssegnaValoreConsuntivo(TParamAssegnaValoriProduzione& Valore) {
  const auto* sprc = ConfigStore().GetSPRC01();
  int scelta = 0;
  switch (Valore.Tipo) {
    case 0:
    case 10: scelta = sprc->FlCostoLavInternaOperatori(); break;
    case 1:
    case 11: scelta = sprc->FlCostoLavInternaRisorse(); break;
    default: return;
  }
  int voce = 0, numero = 0;
  switch (scelta) {
    case 0:
      FTManodoperaCC += Valore.Importo;
      voce = 4;
      numero = ++FMaxNumOrdineMan;
      break;
    case 1:
      FTLavorazioniCC += Valore.Importo;
      voce = 7;
      numero = ++FMaxNumOrdineLV;
      break;
    case 2:
      FTVarieCC += Valore.Importo;
      voce = 10;
      numero = ++FMaxNumOrdineLV;
      break;
    default: return;
  }
  FMaxNumOrdine = numero;
  if (!DettaglioAttivo()) return;
  const SqlRow& r = Valore.Riga;
  const bool evento = Valore.Tipo >= 10;
  ValoriProgettiD d;
  d.NumOrdine = numero;
  d.FlCostoRic = 0;
  d.FlVoce = voce;
  d.FlTipoDoc = 32;
  d.Serie = 0;
  // An event has no deposit document behind it: its number is the KODL and -1 stands where the row
  // key would be. Its row holds just the columns CalcolaEventiProduzione copies, so a column read
  // here must be copied there too.
  if (evento) {
    d.Numero = r.Int(QStringLiteral("KODL"));
    d.RifDoc = QString::number(d.Numero);
    d.DataDoc = r.Day(QStringLiteral("DataVersamento"));
    d.KRigoDoc = -1;
  } else {
    d.Numero = r.Int(QStringLiteral("Numero"));
    d.RifDoc = QString::number(d.Numero);
    d.DataDoc = r.Day(QStringLiteral("DataDocumento"));
    d.KRigoDoc = r.Int(QStringLiteral("KVersamento"));
  }
  d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
  // Quantity, price, value and unit have not been set on `d` so far; Riempie has to run before the
  // record is copied and written.
  Valore.Riempie(d);
  FDatiValD = d;
  ScriviDettaglioValore(FDatiValD);
}

// Each deposit can give up to three values: operators, resource and additional cost, the last two
// both assigned as resource values. Amounts that are zero are left out, so they use up no row
// number.
void TXCalcolaValoriProgetti::CalcolaVersamentiProduzione() {
  TDMISCom& m = M();
  const QString um = UmOre();
  for (const SqlRow& r :
       AllRows(Db(), TestoConLimiteData(m.XSQLLeggiVersamentiPRD->CommandText()), ParametriLimiteData())) {
    auto valore = [&](int tipo, long double qta, long double prezzo, long double importo, const QString& unita) {
      TParamAssegnaValoriProduzione a{tipo, qta, prezzo, importo, unita, m.XSQLLeggiVersamentiPRD, r};
      AssegnaValoreConsuntivo(a);
    };
    const long double operatori = r.Amount(QStringLiteral("ValoreOperatori"));
    const long double risorsa = r.Amount(QStringLiteral("ValoreRisorsa"));
    const long double forfait = r.Amount(QStringLiteral("CostoForfait"));
    const long double aggiuntivo = r.Amount(QStringLiteral("CostoAggiuntivo"));
    // The times are in seconds: 5400 become 1.5 hours.
    const long double lavorazione = Ore(r.Amount(QStringLiteral("TempoLavorazione")));
    if (!ValoreZero(operatori)) valore(0, lavorazione, r.Amount(QStringLiteral("CostoOperatori")), operatori, um);
    if (!ValoreZero(risorsa)) {
      // A lump-sum resource cost does not depend on time, so its row has quantity 0 and no unit,
      // and the price is the lump sum plus the additional cost.
      if (!ValoreZero(forfait))
        valore(1, 0, forfait + aggiuntivo, risorsa, QString());
      else
        valore(1, lavorazione, r.Amount(QStringLiteral("CostoRisorsa")), risorsa, um);
    }
    // The additional cost is shown against the setup hours, with no unit price.
    if (!ValoreZero(aggiuntivo)) valore(1, Ore(r.Amount(QStringLiteral("TempoSetup"))), 0, aggiuntivo, um);
  }
}

// Covers the production events that SimulaVersamentoNoQta turns into rows of a client dataset;
// these are then assigned like the deposits, under types 10 and 11 and with no unit price.
void TXCalcolaValoriProgetti::CalcolaEventiProduzione() {
  TDMISCom& m = M();
  if (!DMISPrb) throw XException(QStringLiteral("Modulo di produzione non disponibile"));
  TXDatabase& db = Db();
  // Without a date limit a far day is used, so that the condition below always has a date to
  // compare with.
  const QDate limite = FFlTemporanea ? dateFromDayNumber(FDataMaxElab) : QDate(2100, 12, 31);
  // The condition is handed over as text with no parameters, so the project and the date are
  // written as literals in the database's own format.
  const QString condizione = QStringLiteral("F.FlFaseEsterna = 0 AND OP.IdProgetto = ") +
                             db.LetteraleSQLUnicode(FIdProgetto) + QStringLiteral(" AND E.DataMovimento <= ") +
                             db.FormatDataSQL(limite);
  TXCustomClientDataSet* ds = m.cdsVersamentiNoQta;
  // An invalid QTime on a valid date makes midnight of the current user's date.
  DMISPrb->SimulaVersamentoNoQta(QDateTime(DatiUtenteCorrente().Data, QTime()), ds, condizione);
  const QString um = UmOre();
  auto leggi = [&](const char* nome) { return NumeroCampo(ds, nome); };
  for (ds->First(); !ds->Eof(); ds->Next()) {
    QVariantMap riga;
    // Only the columns that AssegnaValoreConsuntivo reads for an event are copied; one the dataset
    // does not have is simply left out of the row.
    for (const char* c : {"KODL", "DataVersamento", "IdProdotto"})
      if (TXField* f = ds->FindField(QLatin1String(c))) riga.insert(QLatin1String(c), f->AsVariant());
    auto valore = [&](int tipo, long double qta, long double importo) {
      TParamAssegnaValoriProduzione a{tipo, qta, 0, importo, um, ds, SqlRow(riga)};
      AssegnaValoreConsuntivo(a);
    };
    const long double lavorazione = Ore(leggi("TempoLavorazione"));
    if (!ValoreZero(leggi("ValoreOperatori"))) valore(10, lavorazione, leggi("ValoreOperatori"));
    if (!ValoreZero(leggi("ValoreRisorsa"))) valore(11, lavorazione, leggi("ValoreRisorsa"));
    if (!ValoreZero(leggi("CostoAggiuntivo"))) valore(11, Ore(leggi("TempoSetup")), leggi("CostoAggiuntivo"));
  }
  ds->Close();
}

void TXCalcolaValoriProgetti::CalcolaLavorazioniEsterne() {
  TDMISCom& m = M();
  QVariantMap p = ParametriLimiteData();
  p.insert(QStringLiteral("IdVoceCosto"), TextParam(ConfigStore().GetBMAG01()->IdVoceCostoLav()));
  const QList<QPair<QString, QString>> extra{{QStringLiteral("IdVoceCosto"), QStringLiteral("NVARCHAR( 3 )")}};
  const QList<SqlRow> tot = AllRows(Db(), TestoConLimiteData(m.qConsCostiCLV->CommandText(), extra), p);
  // No row counts as 0. The rounding takes in the whole processing total, including the amounts
  // AssegnaValoreConsuntivo may have added unrounded.
  FTLavorazioniCC = Arrotonda(FTLavorazioniCC + (tot.isEmpty() ? 0 : tot.first().Amount(QStringLiteral("TotValore"))));
  if (!DettaglioAttivo()) return;
  const int decPrezzo = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsCostiCLVValD->CommandText(), extra), p)) {
    ValoriProgettiD d;
    d.NumOrdine = ++FMaxNumOrdine;
    d.FlCostoRic = 0;
    d.FlVoce = 7;
    d.FlTipoDoc = 23;
    d.RifDoc = r.Text(QStringLiteral("RifDocumento"));
    d.Serie = 0;
    d.Numero = r.Int(QStringLiteral("Protocollo"));
    d.IdCausale = r.Text(QStringLiteral("IdCausale"));
    d.DataDoc = r.Day(QStringLiteral("DataDocumento"));
    d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
    d.IdUm = r.Text(QStringLiteral("IdUm1"));
    d.Qta = r.Amount(QStringLiteral("Quantita"));
    d.Valore = r.Amount(QStringLiteral("Importo"));
    // The price is converted from the document's currency at the row's own exchange rate and date,
    // to the price decimals, while the value above is taken as read.
    d.Prezzo =
        ConvertiInDivisaConto(r.Text(QStringLiteral("IdDivisa")), decPrezzo, r.Amount(QStringLiteral("PrezzoDivisa")),
                              r.Amount(QStringLiteral("Cambio")), r.Day(QStringLiteral("DataCambio")));
    d.KRigoDoc = r.Int(QStringLiteral("KMagTR"));
    FDatiValD = d;
    ScriviDettaglioValore(FDatiValD);
  }
}

// Further production costs go to the same three lines as in AssegnaValoreConsuntivo, but one
// setting, FlCostoProduzione, decides for all the rows. The amounts are added as read, without
// rounding.
void TXCalcolaValoriProgetti::CalcolaCostiProduzione() {
  TDMISCom& m = M();
  QVariantMap p = ParametriLimiteData();
  p.insert(QStringLiteral("IdCostoProd"), TextParam(ConfigStore().GetBMAG01()->IdVoceCostoPrd()));
  const QList<QPair<QString, QString>> extra{{QStringLiteral("IdCostoProd"), QStringLiteral("NVARCHAR( 3 )")}};
  const int scelta = ConfigStore().GetSPRC01()->FlCostoProduzione();
  const bool dettaglio = DettaglioAttivo();
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.XSQLPRDCostiProd->CommandText(), extra), p)) {
    const long double importo = r.Amount(QStringLiteral("Importo"));
    // Skipped before the counters move, so a zero amount leaves no gap in the numbering.
    if (ValoreZero(importo)) continue;
    int voce = 0, numero = 0;
    switch (scelta) {
      case 0:
        FTManodoperaCC += importo;
        voce = 4;
        numero = ++FMaxNumOrdineMan;
        break;
      case 1:
        FTLavorazioniCC += importo;
        voce = 7;
        numero = ++FMaxNumOrdineLV;
        break;
      case 2:
        FTVarieCC += importo;
        voce = 10;
        numero = ++FMaxNumOrdineLV;
        break;
      // Here `continue` goes on with the next row of the loop: under an unknown setting the cost
      // enters neither a total nor the detail.
      default: continue;
    }
    if (!dettaglio) continue;
    ValoriProgettiD d;
    d.NumOrdine = numero;
    d.FlCostoRic = 0;
    d.FlVoce = voce;
    d.FlTipoDoc = r.Int(QStringLiteral("FlTipoDocumento"));
    d.RifDoc = Rif2(r, "Esercizio", "Protocollo");
    d.Serie = 0;
    d.Numero = r.Int(QStringLiteral("Protocollo"));
    d.DataDoc = r.Day(QStringLiteral("DataMovimento"));
    d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
    d.IdUm = r.Text(QStringLiteral("IdUm"));
    d.Qta = r.Amount(QStringLiteral("Quantita"));
    d.Prezzo = r.Amount(QStringLiteral("Prezzo"));
    d.Valore = importo;
    d.KRigoDoc = r.Int(QStringLiteral("KMagTR"));
    FDatiValD = d;
    ScriviDettaglioValore(FDatiValD);
  }
}

// The revenue side of processing and sundries, split by load type as the costs are. Only the rows
// of revenue are cleared, so the cost rows of the same lines stay.
void TXCalcolaValoriProgetti::CalcolaRicaviLavorazioniVarie() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 1 AND FlVoce IN (7, 10)"));
  FMaxNumOrdine = 0;
  const QVariantMap p = ParametriLimiteData();
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsRicLV->CommandText()), p)) {
    const long double V =
        Arrotonda(r.Amount(QStringLiteral("Totale")) * Segno(r.Int(QStringLiteral("FlTipoDocumento"))));
    if (r.Int(QStringLiteral("FlTipoCarico")) == 12)
      FTLavorazioniCR += V;
    else
      FTVarieCR += V;
  }
  if (!DettaglioAttivo()) return;
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qConsRicLVValD->CommandText()), p)) {
    // The type written is 1 for each document; the row's own TipoDocumento serves only for the
    // sign.
    FDatiValD = DettaglioDocumento(r, 1, r.Int(QStringLiteral("FlTipoCarico")) == 12 ? 7 : 10, 1,
                                   Segno(r.Int(QStringLiteral("TipoDocumento"))));
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  }
  // Only labour rows with a null or zero KFattCliR are listed, again as detail without touching
  // the totals.
  ScriviManodoperaLV(1, QStringLiteral("COALESCE(R.KFattCliR, 0) = 0"));
}

// ---------------------------------------------------------------------------
// expected values

void TXCalcolaValoriProgetti::ScriviPrevisti(TXSQLDataSet* qTotali, TXSQLDataSet* qDettagli, int FlCostoRic) {
  // Shared by the expected costs and revenues: the totals query feeds the four expected lines of
  // the side FlCostoRic, the detail query their rows. The caller clears the rows and restarts the
  // numbering first.
  const QVariantMap p = ParametriLimiteData();
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(qTotali->CommandText()), p))
    *Totale(VoceCarico(r.Int(QStringLiteral("FlTipoCarico")), 2), FlCostoRic) += r.Amount(QStringLiteral("Totale"));
  for (int voce : {2, 5, 8, 11}) *Totale(voce, FlCostoRic) = Arrotonda(*Totale(voce, FlCostoRic));
  if (!DettaglioAttivo()) return;
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(qDettagli->CommandText()), p)) {
    // The sign is fixed at 1: order rows count as positive whatever their type.
    FDatiValD = DettaglioDocumento(r, FlCostoRic, VoceCarico(r.Int(QStringLiteral("FlTipoCarico")), 2),
                                   r.Int(QStringLiteral("FlTipoDocumento")), 1);
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  }
}

void TXCalcolaValoriProgetti::CalcolaPrevistiCosti() {
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 0 AND FlVoce IN (2, 5, 8, 11)"));
  FMaxNumOrdine = 0;
  ScriviPrevisti(M().qPrevistiCosti, M().qPrevistiCostiValD, 0);
}

// The open subcontractor orders are valued row by row: the query gives quantities, prices and
// discounts, and CalcolaValoreRigoDoc works out the amount. The sum goes on top of the expected
// processing total, and the rows carry on the numbering.
void TXCalcolaValoriProgetti::CalcolaPrevistiCostiTerzisti() {
  TDMISCom& m = M();
  const bool dettaglio = DettaglioAttivo();
  // Built once before the loop, as it is the same for every row.
  const XContestoValoriRigo contesto = ContestoValoriRigoDitta();
  long double somma = 0;
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qPrevistiCostiCLV->CommandText()), ParametriLimiteData())) {
    TKRigoDoc k;
    k.Quantita = r.Amount(QStringLiteral("Quantita"));
    k.Prezzo = r.Amount(QStringLiteral("Prezzo"));
    // The row's five discounts, the head's five and the payment discount are all handed over, so
    // that the value comes out net of them.
    k.Sconto1R = r.Amount(QStringLiteral("Sconto1"));
    k.Sconto2R = r.Amount(QStringLiteral("Sconto2"));
    k.Sconto3R = r.Amount(QStringLiteral("Sconto3"));
    k.Sconto4R = r.Amount(QStringLiteral("Sconto4"));
    k.Sconto5R = r.Amount(QStringLiteral("Sconto5"));
    k.Sconto1T = r.Amount(QStringLiteral("Sconto1T"));
    k.Sconto2T = r.Amount(QStringLiteral("Sconto2T"));
    k.Sconto3T = r.Amount(QStringLiteral("Sconto3T"));
    k.Sconto4T = r.Amount(QStringLiteral("Sconto4T"));
    k.Sconto5T = r.Amount(QStringLiteral("Sconto5T"));
    k.ScontoPag = r.Amount(QStringLiteral("ScontoPagamento"));
    k.IdDivisa = r.Text(QStringLiteral("IdDivisa"));
    k.Cambio = r.Amount(QStringLiteral("Cambio"));
    k.Data = r.Day(QStringLiteral("DataDocumento"));
    k.FlTipoDocumento = 22;
    k.KTesta = r.Int(QStringLiteral("KOrdTT"));
    k.KRigo = r.Int(QStringLiteral("KOrdTR"));
    k.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
    k.DecPrezzo = r.Int(QStringLiteral("DecPrezzo"));
    k.DecValore = r.Int(QStringLiteral("DecValore"));
    k.lkDivise = DMIBase ? DMIBase->lkDivise : nullptr;
    // FlPrezzoForf equal to 1 marks the price as a lump sum for the row; any other value leaves it
    // a normal price.
    const long double V = CalcolaValoreRigoDoc(contesto, k, 6, r.Int(QStringLiteral("FlPrezzoForf")) == 1, QString(),
                                               false, false, true, false);
    somma += V;
    if (!dettaglio) continue;
    // The quantity and price as read; the value is the row's, computed.
    FDatiValD = DettaglioDocumento(r, 0, 8, 22, 1, "KOrdTR");
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    // Must come after DettaglioDocumento, which has set the value from ControValoreNN; here the
    // computed one replaces it.
    FDatiValD.Valore = V;
    ScriviDettaglioValore(FDatiValD);
  }
  // With nothing to add the total is left exactly as it was, without another rounding.
  if (!ValoreZero(somma)) FTLavorazioniPrC = Arrotonda(FTLavorazioniPrC + somma);
}

void TXCalcolaValoriProgetti::CalcolaPrevistiRicavi() {
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 1 AND FlVoce IN (2, 5, 8, 11)"));
  FMaxNumOrdine = 0;
  ScriviPrevisti(M().qPrevistiRicavi, M().qPrevistiRicaviValD, 1);
}

// ---------------------------------------------------------------------------
// invoiced

void TXCalcolaValoriProgetti::CalcolaFatturato() {
  TDMISCom& m = M();
  CancellaDettagli(QStringLiteral("FlCostoRicavo = 1 AND FlVoce = 12"));
  FMaxNumOrdine = 0;
  const QVariantMap p = ParametriLimiteData();
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qFatturato->CommandText()), p))
    FTFatturato += Arrotonda(r.Amount(QStringLiteral("Totale")) * Segno(r.Int(QStringLiteral("FlTipoDocumento"))));
  if (!DettaglioAttivo()) return;
  for (const SqlRow& r : AllRows(Db(), TestoConLimiteData(m.qFatturatoValD->CommandText()), p)) {
    // As for the material revenue, type 1 is written for every row, and a credit note is told by
    // its negative quantity and value.
    FDatiValD = DettaglioDocumento(r, 1, 12, 1, Segno(r.Int(QStringLiteral("TipoDocumento"))));
    FDatiValD.NumOrdine = ++FMaxNumOrdine;
    ScriviDettaglioValore(FDatiValD);
  }
}
