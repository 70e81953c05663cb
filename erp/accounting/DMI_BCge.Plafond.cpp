// Plafond of a habitual exporter, business volume and the VAT credit taken
// out of the settlements, summed from the monthly VAT progressives and the
// VAT rows.
#include <QDate>
#include <cmath>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"

using namespace sqlrows;
using accountinghelpers::DecValori;

namespace {

// Maps a month to a running number, so ranges can cross a year: 2023/12 gives 24288 and 2024/1
// gives 24289. The queries build the same number as P.Anno * 12 + P.Mese, so the two formulas must
// change together.
int Indice(int anno, int mese) { return anno * 12 + mese; }

// The register's activity filter of every plafond sum (P: the progressives).
const char* kFiltroAttivita =
    " AND ( :Attivita = '' OR COALESCE(( SELECT D.IdAttivitaIva FROM AttivitaIvaD D WHERE D.TipoRegistro = P.TipoRegistro "
    "AND D.NumRegistro = P.NumRegistro ), '' ) = :Attivita )";

// Expects a statement whose first column is the sum. A SUM without grouping gives one row even
// when nothing matches, so the 0 here covers a statement that returned no row.
long double SommaDaQuery(TXDatabase& db, const QString& sql, const QVariantMap& p) {
  const auto r = FirstRowValues(db, sql, p);
  return r ? AmountOf((*r)[0]) : 0;
}

}  // namespace

// Takes the latest parameters valid on the first day of the month: a row dated 15 March does not
// apply to March but from April on. Both outputs are set in either case; false tells the caller
// that they are the defaults and not a row of PlafondParametri.
bool TDMIBCge::CalcolaPlafondParametri(int Anno, int Mese, int& TipoCalcolo, DayNumber& DataCalcolo) {
  const auto r =
      FirstRow(Database(),
               QStringLiteral("SELECT DataValidita, FlPlafondTipoCalcolo FROM PlafondParametri WHERE DataValidita "
                              "<= :D ORDER BY DataValidita DESC"),
               {{QStringLiteral("D"), QDateTime(QDate(Anno, Mese, 1), QTime(0, 0))}});
  if (r) {
    TipoCalcolo = r->Int(QStringLiteral("FlPlafondTipoCalcolo"));
    DataCalcolo = r->Day(QStringLiteral("DataValidita"));
    return true;
  }
  // Without a dated row the method falls back to the configuration, or to type 0 when there is
  // none, and the start date becomes the current user's date.
  TipoCalcolo = XZT4Config ? XZT4Config->GetBCGE01()->FlPlafondTipoCalcolo() : 0;
  DataCalcolo = dayNumberFromDate(DatiUtenteCorrente().Data);
  return false;
}

// Sums the purchases of register type 4 whose code uses plafond, both end months included. The
// configuration picks the source: the VAT rows by document date, or the monthly progressives by
// their own month.
long double TDMIBCge::CalcolaPlafondUtilizzato(int Anno, int MeseDa, int MeseA, const QString& IdAttivitaIva) {
  TXDatabase& db = Database();
  const bool perData = XZT4Config && XZT4Config->GetBCGE01()->FlPlafondTipoData();
  if (perData) {
    // The upper bound is the first day after the range and is compared with <, so times on the
    // last day still count. Months 1 to 3 give 1 January up to but excluding 1 April; month 12
    // rolls into the next year.
    const QDate da(Anno, MeseDa, 1), a = QDate(Anno, MeseA, 1).addMonths(1);
    return SommaDaQuery(
        db,
        QStringLiteral("SELECT SUM( P.Imponibile * T.FlSegno ) FROM MovIva P INNER JOIN vTipiDocumentoContab T ON "
                       "T.FlTipoDocumento = P.FlTipoDocumento INNER JOIN AliquoteIVA A ON A.IdIva = P.IdIva WHERE "
                       "P.TipoRegistro = 4 AND A.FlTipoPlafond > 0 AND A.FlStampaRegistro = 1 AND P.DataDocumento >= "
                       ":Da AND P.DataDocumento < :A") +
            QLatin1String(kFiltroAttivita),
        {{QStringLiteral("Da"), QDateTime(da, QTime(0, 0))},
         {QStringLiteral("A"), QDateTime(a, QTime(0, 0))},
         {QStringLiteral("Attivita"), TextParam(IdAttivitaIva)}});
  }
  // No FlSegno here, unlike the query on the VAT rows: AggiornaImportiProgrIva has already applied
  // the document's sign when it fed the progressives.
  return SommaDaQuery(
      db,
      QStringLiteral("SELECT SUM( P.Imponibile ) FROM ProgressiviIva P INNER JOIN AliquoteIVA A ON A.IdIva = P.IdIva "
                     "WHERE P.TipoRegistro = 4 AND A.FlTipoPlafond <> 0 AND A.FlStampaRegistro = 1 AND P.Anno * 12 + "
                     "P.Mese >= :Da AND P.Anno * 12 + P.Mese <= :A") +
          QLatin1String(kFiltroAttivita),
      {{QStringLiteral("Da"), Indice(Anno, MeseDa)},
       {QStringLiteral("A"), Indice(Anno, MeseA)},
       {QStringLiteral("Attivita"), TextParam(IdAttivitaIva)}});
}

// Imponibile and ImponibileInd are added back together because the progressives hold the
// deductible and non-deductible shares apart. The range may span two years.
long double TDMIBCge::CalcolaPlafondVendite(int AnnoDa, int MeseDa, int AnnoA, int MeseA,
                                            const QString& IdAttivitaIva) {
  return SommaDaQuery(
      Database(),
      QStringLiteral("SELECT SUM( P.Imponibile + P.ImponibileInd ) FROM ProgressiviIva P INNER JOIN AliquoteIVA A ON "
                     "A.IdIva = P.IdIva WHERE P.TipoRegistro IN ( 1, 3 ) AND A.FlCalcoloPlafond = 1 AND "
                     "A.FlStampaRegistro = 1 AND P.Anno * 12 + P.Mese >= :Da AND P.Anno * 12 + P.Mese <= :A") +
          QLatin1String(kFiltroAttivita),
      {{QStringLiteral("Da"), Indice(AnnoDa, MeseDa)},
       {QStringLiteral("A"), Indice(AnnoA, MeseA)},
       {QStringLiteral("Attivita"), TextParam(IdAttivitaIva)}});
}

// Same sum as the sales of the plafond, but over the codes flagged for business volume and with no
// filter by activity.
long double TDMIBCge::CalcolaVolumeAffari(int AnnoDa, int MeseDa, int AnnoA, int MeseA) {
  TXDatabase& db = Database();
  const QVariantMap mesi{{QStringLiteral("Da"), Indice(AnnoDa, MeseDa)}, {QStringLiteral("A"), Indice(AnnoA, MeseA)}};
  long double volume = SommaDaQuery(
      db,
      QStringLiteral(
          "SELECT SUM( P.Imponibile + P.ImponibileInd ) FROM ProgressiviIva P INNER JOIN AliquoteIVA A ON "
          "A.IdIva = P.IdIva WHERE P.TipoRegistro IN ( 1, 3 ) AND A.FlVolumeAffari = 1 AND A.FlStampaRegistro "
          "= 1 AND P.Anno * 12 + P.Mese >= :Da AND P.Anno * 12 + P.Mese <= :A"),
      mesi);
  // Under the margin regime the tax booked on the margin codes, those that a business volume code
  // names in IdIvaMargine, is taken off the volume for the same months.
  if (XZT4Config && XZT4Config->GetBCGE01()->FlRegimeMargine() != 0)
    volume -= SommaDaQuery(
        db,
        QStringLiteral("SELECT SUM( P.Imposta ) FROM ProgressiviIva P WHERE P.Anno * 12 + P.Mese >= :Da AND "
                       "P.Anno * 12 + P.Mese <= :A AND P.IdIva IN ( SELECT A.IdIvaMargine FROM AliquoteIVA A WHERE "
                       "A.FlVolumeAffari = 1 AND A.FlStampaRegistro = 1 AND A.IdIvaMargine <> '' )"),
        mesi);
  return volume;
}

// Gives the plafond left at the start of Mese. A calculation type other than 0 works on a moving
// window of twelve months; type 0 starts from the amount fixed for the year and takes off the use
// up to the last month counted. TipoCalcolo is an output: the value passed in is overwritten.
long double TDMIBCge::CalcolaPlafondDisponibile(int Anno, int Mese, int& TipoCalcolo, const QString& IdAttivitaIva,
                                                bool FlLiquidazione) {
  TXDatabase& db = Database();
  // Last month of Anno whose use is already taken off; 0 means none, as in January.
  int liquidati = Mese - 1;
  if (XZT4Config && XZT4Config->GetBCGE01()->FlTipoLiqIva() != 0 && FlLiquidazione)
    liquidati = Mese % 3 == 0 ? Mese - 3 : 0;
  DayNumber inizio = 0;
  CalcolaPlafondParametri(Anno, Mese, TipoCalcolo, inizio);

  if (TipoCalcolo != 0) {
    // The window closes with the month before Mese, so January looks back to December of the
    // previous year.
    const int A = Mese == 1 ? Anno - 1 : Anno, M = Mese == 1 ? 12 : Mese - 1;
    const QDate partenza = dateFromDayNumber(std::floor(inizio));
    long double s = 0;
    for (int i = Indice(partenza.year(), partenza.month()); i <= Indice(A, M); ++i) {
      // Undoes Indice. The -1 is needed for December: 24288 gives 2023 and 12, where a plain
      // division would give 2024 and 0.
      const int y = (i - 1) / 12, m = (i - 1) % 12 + 1;
      // When the window moves on by a month, the sales of the same month a year earlier drop out
      // of it. They are set against the month's use, so s carries just the use that the dropped
      // sales have not absorbed.
      s += CalcolaPlafondUtilizzato(y, m, m, IdAttivitaIva) - CalcolaPlafondVendite(y - 1, m, y - 1, m, IdAttivitaIva);
    }
    // Sales of the twelve months ending with M: for May 2024 they run from June 2023 to May 2024.
    // December needs its own case because M + 1 would be month 13.
    const long double v = M == 12 ? CalcolaPlafondVendite(A, 1, A, 12, IdAttivitaIva)
                                  : CalcolaPlafondVendite(A - 1, M + 1, A, M, IdAttivitaIva);
    // The floor is applied once, after the loop, so a surplus in one month can still offset a
    // later one: 100 - 130 and then 80 - 20 leave 30. A negative end result counts as 0, which
    // keeps the available amount from exceeding v.
    if (ConfrontaValori(DecValori(), s, 0) < 0) s = 0;
    return ArrotondaValore(DecValori(), v - s);
  }

  // Per activity the settlements are not consulted: the year's amount is reduced month by month,
  // and an activity with no row for the year has no plafond.
  if (!IdAttivitaIva.isEmpty()) {
    const auto r =
        FirstRowValues(db, QStringLiteral("SELECT Plafond FROM ProtIvaAttivita WHERE IdAttivitaIva = :T AND Anno = :A"),
                       {{QStringLiteral("T"), TextParam(IdAttivitaIva)}, {QStringLiteral("A"), Anno}});
    if (!r) return 0;
    long double plafond = AmountOf((*r)[0]);
    for (int i = 1; i <= liquidati; ++i) plafond -= CalcolaPlafondUtilizzato(Anno, i, i, IdAttivitaIva);
    return plafond;
  }
  auto annuale = [&] {
    const auto r = FirstRowValues(db, QStringLiteral("SELECT Plafond FROM ProtIVABase WHERE Anno = :A"),
                                  {{QStringLiteral("A"), Anno}});
    return r ? AmountOf((*r)[0]) : 0.0L;
  };
  if (liquidati < 1) return annuale();
  if (const auto r =
          FirstRowValues(db, QStringLiteral("SELECT PlafResiduo FROM LiquidazioniIVA WHERE Anno = :A AND Mese = :M"),
                         {{QStringLiteral("A"), Anno}, {QStringLiteral("M"), liquidati}}))
    return AmountOf((*r)[0]);
  // The last settlement before: its remaining plafond less the purchases since.
  const auto ultima =
      FirstRow(db,
               db.Dialect().ApplyRowLimit(
                   QStringLiteral("SELECT * FROM LiquidazioniIVA WHERE Anno = :A AND Mese <= :M ORDER BY Anno "
                                  "DESC, Mese DESC"),
                   1),
               {{QStringLiteral("A"), Anno}, {QStringLiteral("M"), liquidati}});
  long double plafond = ultima ? ultima->Amount(QStringLiteral("PlafResiduo")) : annuale();
  const int k = ultima ? ultima->Int(QStringLiteral("Mese")) : 0;
  // With the last settlement in month 3 and liquidati 5, the use of months 4 and 5 comes off.
  // Without a settlement k is 0, so the yearly amount is reduced from month 1.
  for (int i = k + 1; i <= liquidati; ++i) plafond -= CalcolaPlafondUtilizzato(Anno, i, i, QString());
  return plafond;
}

// Returns a positive amount, or 0 unless the configuration option equals 1. MeseDa and MeseA are
// both included and lie in the same year.
long double TDMIBCge::CalcolaCreditoIvaEstromesso(int Anno, int MeseDa, int MeseA) {
  if (!XZT4Config || XZT4Config->GetBCGE01()->FlCreditoIvaCompDaDich() != 1) return 0;
  TXDatabase& db = Database();
  long double totale = 0;
  for (const SqlRow& r :
       AllRows(db,
               QStringLiteral(
                   "SELECT L.CreditoCompArr FROM LiquidazioniIVA L INNER JOIN CreditiIva C ON C.Anno = L.Anno AND "
                   "C.Mese = L.Mese AND C.FlTipoUtilizzo = -1 WHERE L.Anno = :A AND L.Mese >= :Da AND L.Mese <= :M"),
               {{QStringLiteral("A"), Anno}, {QStringLiteral("Da"), MeseDa}, {QStringLiteral("M"), MeseA}})) {
    const long double credito = r.Amount(QStringLiteral("CreditoCompArr"));
    // Positive credits are skipped and do not offset the negative ones: -120, 50 and -30 give 150
    // after the sign is dropped below.
    if (ConfrontaValori(6, credito, 0) < 0) totale += credito;
  }
  return std::fabs(totale);
}
