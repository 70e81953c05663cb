/*
 * Turns a payment term into due dates and splits an amount over the instalments. CalcolaScadenze
 * collects the settings, decides which source prevails and passes plain values to
 * CalcolaDateScadenze. That engine builds candidate dates, applies the month exclusions to them,
 * then drops those too close to the one before and packs the rest into the result.
 * RipartisciImportoRate works on the amounts alone, independently of the dates.
 */
#include "erp/base/Instalments.h"

#include <QDate>
#include <algorithm>
#include <vector>

#include "erp/base/Amounts.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XFieldReads.h"
#include "framework/shell/KMessages.h"

namespace {

// With a control distance every instalment has a spare candidate.
constexpr int kMaxCandidates = 2 * (kMaxRate - 1);
// Exclusions chain from month to month; a table that excludes every month
// would never settle, so the chain stops after a year's worth of moves.
constexpr int kMaxExclusionMoves = 24;

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : lengths[m - 1];
}

QDate lastDayOfMonth(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// Plain numbers rather than a QDate, because the steps pass through values no calendar has, such
// as day 0, 30 February or month 13.
struct Candidate {
  int y = 0, m = 0, d = 0;
  int naturalMonth = 0;  // month before the exclusions
  bool skipped = false;
};

void wrapMonth(Candidate& c) {
  while (c.m > 12) {
    c.m -= 12;
    ++c.y;
  }
}

// Fixed day of the month: the month moves on when the fixed day is already
// behind (or, at the end of the month, always for a real day).
void applyFixedDay(Candidate& c, int giornoFisso, bool fineMese) {
  if (giornoFisso == 0) return;
  // With fixed day 10, a date on the 15th moves to the 10th of the next month and one on the 5th
  // stays in its month. Day 0 already stands in the month after the one it closes, so it needs no
  // move.
  if ((fineMese && c.d != 0) || (!fineMese && giornoFisso < c.d)) ++c.m;
  c.d = giornoFisso;
  wrapMonth(c);
}

void clampFebruary(Candidate& c) {
  if (c.m == 2 && c.d > monthLength(c.y, 2)) c.d = monthLength(c.y, 2);
}

// The due date a candidate stands for: a day beyond its month becomes the
// month's last day; an impossible date is invalid.
QDate buildDate(const Candidate& c) {
  // An exclusion with day 0 ends here: the invalid date makes the engine leave the instalment out.
  if (c.m < 1 || c.m > 12 || c.d < 1) return {};
  return QDate(c.y, c.m, std::min(c.d, monthLength(c.y, c.m)));
}

// Each month moved into is tested in turn: with August of kind 1 and day 10, 31 August becomes 10
// September, then September's own rule is looked at. Kind 2 with a day above 15 stays in its
// month.
void applyExclusions(Candidate& c, const TMesiRate& tipi, const TMesiRate& giorni) {
  for (int moves = 0; moves < kMaxExclusionMoves && c.m >= 1 && c.m <= 12; ++moves) {
    const int tipo = tipi[size_t(c.m - 1)];
    const int giorno = giorni[size_t(c.m - 1)];
    if (tipo == 1) {
      c.d = giorno;
      ++c.m;
    } else if (tipo == 2 && c.d <= 15) {
      c.d = giorno;
      if (giorno <= 15)
        ++c.m;
      else
        break;  // the day is now in the second half: nothing further applies
    } else if (tipo == 3 && c.d > 15) {
      c.d = giorno;
      ++c.m;
    } else {
      break;
    }
    wrapMonth(c);
  }
}

}  // namespace

int CalcolaDateScadenze(int numRate, int giorni1, DayNumber dataInizio, const TIntervalliRate& intervalli,
                        int giornoFisso, bool fineMese, const TMesiRate& tipiEscl, const TMesiRate& giorniEscl,
                        const TMesiRate& controlli, TScadenzeRate& scadenze, int modoInizio, bool mesiCivili) {
  const bool conControlli = std::any_of(controlli.begin(), controlli.end(), [](int t) { return t >= 0; });
  // Controls need two candidates for each instalment, so the limit is 80 instalments and 160
  // candidates, against 81 without controls.
  const int n = std::clamp(numRate, 0, conControlli ? kMaxCandidates / 2 : kMaxRate);
  if (n == 0) return 0;
  const int numCandidati = conControlli ? 2 * n : n;

  // Intervals after the last instalment repeat the last one (spare candidates).
  std::vector<int> passi(size_t(numCandidati) + 1, 0);
  for (int i = 0; i <= numCandidati; ++i) {
    if (conControlli && i >= n)
      passi[size_t(i)] = intervalli[size_t(n - 1)];
    else if (i < kMaxRate)
      passi[size_t(i)] = intervalli[size_t(i)];
  }

  std::vector<Candidate> cand(static_cast<size_t>(numCandidati));
  const QDate start = dateFromDayNumber(dataInizio);
  const bool commerciale = giorni1 % 30 == 0 && intervalli[0] % 30 == 0 && modoInizio == 0 && !mesiCivili;

  if (commerciale) {
    int y = start.year();
    int d = start.day();
    if (fineMese)
      d = 30;
    else if (d == 31)
      d = 30;
    // Month and day in one number, 30 to a month: 10 March plus 60 days is 90 + 10 + 60 = 160,
    // read back as month 5, day 10.
    long k = long(start.month()) * 30 + d + giorni1;
    for (int i = 0; i < numCandidati; ++i) {
      Candidate& c = cand[size_t(i)];
      // 15 November plus 60 days gives 405, brought back to 45: 15 January of the next year.
      while (k >= 390) {
        k -= 360;
        ++y;
      }
      c.y = y;
      c.m = int(k / 30);
      c.d = int(k % 30);  // day 0: the last day of the month before
      applyFixedDay(c, giornoFisso, fineMese);
      // 15 January at 30 days, end of month, gives 30 + 30 + 30 = 90, month 3 day 0, which becomes
      // the last day of February here.
      if (i == 0 && fineMese && giornoFisso == 0) {
        if (c.d == 0) {
          if (--c.m < 1) {
            c.m = 12;
            --c.y;
          }
        } else {
          k += 30 - d;
        }
        c.d = monthLength(c.y, c.m);
      }
      clampFebruary(c);
      // The step is added to the running total, not to the candidate, so a move to the fixed day
      // does not shift the instalments after it.
      k += passi[size_t(i) + 1];
    }
  } else {
    // In start mode 1, 31 March counts from 30 April, while 15 March counts from 31 March. Any
    // other non-zero mode counts from the end of the start month, whatever the day.
    QDate cur;
    if (modoInizio == 1 && start == lastDayOfMonth(start))
      cur = lastDayOfMonth(start.addMonths(1)).addDays(giorni1);
    else if (modoInizio != 0)
      cur = lastDayOfMonth(start).addDays(giorni1);
    else {
      cur = start.addDays(giorni1);
      if (fineMese) cur = lastDayOfMonth(cur);
    }
    for (int i = 0; i < numCandidati; ++i) {
      Candidate& c = cand[size_t(i)];
      c.y = cur.year();
      c.m = cur.month();
      c.d = cur.day();
      applyFixedDay(c, giornoFisso, fineMese);
      clampFebruary(c);
      cur = cur.addDays(passi[size_t(i) + 1]);
      if (fineMese) cur = lastDayOfMonth(cur);
    }
  }

  // Day 0 must be resolved before the exclusions, which would otherwise use the rule of the
  // following month: month 1 day 0 is 31 December of the year before.
  for (Candidate& c : cand) {
    if (c.d == 0) {
      if (--c.m < 1) {
        c.m = 12;
        --c.y;
      }
      c.d = monthLength(c.y, c.m);
    }
    c.naturalMonth = c.m;
    applyExclusions(c, tipiEscl, giorniEscl);
  }

  int prodotte = 0;
  for (int i = 0; i < numCandidati && prodotte < n; ++i) {
    Candidate& c = cand[size_t(i)];
    const QDate data = buildDate(c);
    if (!data.isValid() || c.skipped) continue;
    const int t = c.naturalMonth >= 1 && c.naturalMonth <= 12 ? controlli[size_t(c.naturalMonth - 1)] : -1;
    // With a distance of 15, 10 September reaches 25 September, so a next candidate on 20
    // September is skipped and a later one takes its place. A skipped candidate never gets to this
    // test and so does not rule out its own successor.
    if (t >= 0 && i + 1 < numCandidati) {
      const QDate prossima = buildDate(cand[size_t(i) + 1]);
      if (prossima.isValid() && data.addDays(t) >= prossima) cand[size_t(i) + 1].skipped = true;
    }
    scadenze[size_t(prodotte++)] = dayNumberFromDate(data);
  }
  return prodotte;
}

// Instalment rows replace the term's first distance and regular interval, the account's fixed day
// replaces the term's, and a named exclusion replaces the account's August and December days
// altogether. lkPianoConti is used as it comes, while the term and exclusion datasets are opened
// on demand.
int CalcolaScadenze(TDataSet* lkPagamenti, TDataSet* lkPagamentiEscl, TXQuery* qRateD, TDataSet* lkPianoConti,
                    DayNumber dataDocumento, DayNumber dataAlternativa, const QString& idPagamento,
                    const QString& idEsclusione, const QString& idContoTp, const QString& idConto,
                    TScadenzeRate& scadenze, int modoInizio) {
  if (!lkPagamenti->Active()) lkPagamenti->Open();
  if (!lkPagamenti->Locate(QStringLiteral("IdPagamento"), idPagamento)) {
    MostraMessaggio(QStringLiteral("Errore in lettura pagamento <") + idPagamento + QStringLiteral(">"), mtWarning,
                    {mbOK});
    return -1;
  }
  const int tipoScadenza = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("FlTipoScadenza"));
  int giornoFisso = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("GiornoFisso"));
  const int numeroRate = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("NumeroRate"));
  const int periodicita = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("Periodicita"));
  int giorni1 = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("Giorni1Scadenza"));
  const bool fineMese = tipoScadenza == 1 || tipoScadenza == 4;
  const bool mesiCivili = InteroCampoObbligatorio(lkPagamenti, QStringLiteral("FlCivile")) == 1;

  TIntervalliRate intervalli{};
  qRateD->Close();
  // Ordered by instalment: without an ORDER BY a server may return the rows in any order.
  qRateD->SetSQLText(
      QStringLiteral("SELECT Decorrenza FROM PagamentiD WHERE IdPagamento = :IdPagamento ORDER BY NumeroRata"));
  qRateD->ParamByName(QStringLiteral("IdPagamento"))->SetAsString(idPagamento);
  qRateD->Open();
  if (!qRateD->IsEmpty()) {
    // The first row gives both the first distance and interval 0. Rows 30, 30, 60 fall 30, 60 and
    // 120 days after the start.
    giorni1 = qRateD->Fields()[0]->AsInteger();
    int k = 0;
    for (qRateD->First(); !qRateD->Eof() && k < kMaxRate; qRateD->Next())
      intervalli[size_t(k++)] = qRateD->Fields()[0]->AsInteger();
  } else {
    for (int k = 0; k < std::min(numeroRate, kMaxRate); ++k) intervalli[size_t(k)] = periodicita;
  }
  qRateD->Close();

  TMesiRate tipi{}, giorni{}, controlli{};
  // Zero would be a real distance, one that drops a next date not later than its predecessor, so
  // "no control" has to be -1.
  controlli.fill(-1);

  int giornoFissoConto = 0, giornoAgosto = 0, giornoDicembre = 0;
  // An account not found is no error: the three values stay 0, which means no setting.
  if (lkPianoConti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{idContoTp, idConto})) {
    giornoFissoConto = InteroCampoObbligatorio(lkPianoConti, QStringLiteral("GiornoFissoPag"));
    giornoAgosto = InteroCampoObbligatorio(lkPianoConti, QStringLiteral("GiornoEsclAgosto"));
    giornoDicembre = InteroCampoObbligatorio(lkPianoConti, QStringLiteral("GiornoEsclDicembre"));
  }

  if (!idEsclusione.isEmpty()) {
    if (!lkPagamentiEscl->Active()) lkPagamentiEscl->Open();
    if (!lkPagamentiEscl->Locate(QStringLiteral("IdEsclusione"), idEsclusione)) {
      MostraMessaggio(QStringLiteral("Errore in lettura esclusione <") + idEsclusione + QStringLiteral(">"), mtWarning,
                      {mbOK});
      return -1;
    }
    for (int m = 1; m <= 12; ++m) {
      const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
      tipi[size_t(m - 1)] = InteroCampoObbligatorio(lkPagamentiEscl, QStringLiteral("TipoEscl") + mm);
      giorni[size_t(m - 1)] = InteroCampoObbligatorio(lkPagamentiEscl, QStringLiteral("GiornoEscl") + mm);
      controlli[size_t(m - 1)] = InteroCampoObbligatorio(lkPagamentiEscl, QStringLiteral("FlControlloScadenza") + mm);
    }
  } else {
    if (giornoAgosto != 0) {
      tipi[7] = 1;
      giorni[7] = giornoAgosto;
    }
    if (giornoDicembre != 0) {
      // Kind 3 touches the second half only: with day 10, 20 December moves to 10 January and 5
      // December stays.
      tipi[11] = 3;
      giorni[11] = giornoDicembre;
    }
  }

  if (giornoFissoConto != 0) giornoFisso = giornoFissoConto;
  const DayNumber inizio = tipoScadenza == 2 && dataAlternativa > 0 ? dataAlternativa : dataDocumento;
  // The count of dates written: an exclusion can drop one, and an entry
  // not written must not be counted with what it held before.
  return CalcolaDateScadenze(numeroRate, giorni1, inizio, intervalli, giornoFisso, fineMese, tipi, giorni, controlli,
                             scadenze, modoInizio, mesiCivili);
}

void RipartisciImportoRate(int numRate, int modo, int decimali, long double imponibile, long double iva,
                           const TPercentualiRate& percentuali, TImportiRate& importi) {
  const int n = std::clamp(numRate, 0, kMaxRate);
  for (int i = 0; i < n; ++i) importi[size_t(i)] = 0;
  if (n == 0) return;

  long double totale = 0;
  // Index of the first instalment that shares the spread amount. It becomes 1 only when n is above
  // 1, so quante below cannot be 0.
  int primo = 0;
  switch (modo) {
    case 0: totale = imponibile + iva; break;
    case 1: totale = imponibile; break;
    case 2:
      totale = imponibile;
      // A single instalment cannot leave the taxable to the others: it takes everything.
      if (iva != 0 && n == 1)
        totale = imponibile + iva;
      else if (iva != 0)
        primo = 1;
      break;
    default: break;
  }
  const int quante = n - primo;

  if (ArrotondaValore(0, percentuali[0]) == -1) {
    // 100 over three at two decimals gives 33.33 each; the missing 0.01 goes to the first, 33.34.
    const long double quota = ArrotondaValore(decimali, totale / quante);
    for (int j = primo; j < n; ++j) importi[size_t(j)] = quota;
    // The remainder rounded like the quotas, so that no instalment carries
    // a binary tail below the currency's decimals.
    importi[size_t(primo)] = ArrotondaValore(decimali, importi[size_t(primo)] + (totale - quota * quante));
  } else {
    // The first sharing instalment takes what the others leave, whatever its own percentage: 40,
    // 30, 20 on 100 gives 50, 30, 20.
    long double altre = 0;
    for (int j = primo + 1; j < n; ++j) {
      importi[size_t(j)] = ArrotondaValore(decimali, totale * percentuali[size_t(j)] / 100);
      altre += importi[size_t(j)];
    }
    importi[size_t(primo)] = ArrotondaValore(decimali, totale - altre);
  }

  // 300 plus 66 of VAT over three gives 166, 100, 100 in mode 1, and 66, 150, 150 in mode 2.
  if (modo == 1) importi[0] = ArrotondaValore(decimali, importi[0] + iva);
  if (modo == 2 && iva != 0 && n > 1) importi[0] = iva;
}
