/*
 * Defines the shared company settings and converts between Qt dates and fractional day numbers.
 * Records are reset by assigning a freshly built value, which restores the header's defaults.
 * Settings tables fill from index 0 through the append functions, so clearing has to come before
 * loading.
 */
#include "erp/base/BusinessRecords.h"

#include <QHash>
#include <cmath>

#include "framework/config/XZT4Config.h"

TApplConfig ApplConfig;
TContiFissi ContiFissi;
std::array<TDatiProtCont, kMaxEserciziContabili> EserciziContabili;
int NumEsercizi = 0;
TParsIvaEditoria ParametriIvaEditoria;
TBARCConfig BARCConfig;
bool FlRimInizCarico = false;
QString TestoErrore;

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

DayNumber dayNumberFromDate(const QDate& date) {
  return date.isValid() ? static_cast<DayNumber>(kDayZero.daysTo(date)) : 0;
}

// An invalid date-time gives 0, the same number as 30/12/1899 at midnight, so callers cannot tell
// them apart. 31/12/1899 at 18:00 gives 1.75.
DayNumber dayNumberFromDateTime(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return 0;
  const DayNumber day = dayNumberFromDate(dateTime.date());
  const double fraction = dateTime.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
  // Before day 0 the fraction keeps its sign apart from the day, as the day
  // numbers always did: -1.25 is 29/12/1899 at 06:00.
  return day < 0 ? day - fraction : day + fraction;
}

QDate dateFromDayNumber(DayNumber day) {
  if (!std::isfinite(day)) return {};
  // Truncation, not floor, matches the sign rule above: -1.25 must give day -1, where floor would
  // give -2.
  return kDayZero.addDays(static_cast<qint64>(std::trunc(day)));
}

namespace {

// Midnight of a day in local time, kept per day: building a local date-time
// asks the C library for the zone's offset, which checks the zone file again
// at every call. The table is the thread's own and forgets past a size.
QDateTime MezzanotteLocale(const QDate& date) {
  thread_local QHash<qint64, QDateTime> giorni;
  const qint64 jd = date.toJulianDay();
  if (auto it = giorni.constFind(jd); it != giorni.constEnd()) return *it;
  // Emptying before the insert caps the table at 8192 days; callers hold copies, so nothing they
  // kept is lost.
  if (giorni.size() >= 8192) giorni.clear();
  QDateTime value(date, QTime(0, 0));
  giorni.insert(jd, value);
  return value;
}

}  // namespace

QDateTime dateTimeFromDayNumber(DayNumber day) {
  if (!std::isfinite(day)) return {};
  if (day == std::trunc(day)) {
    const QDate date = dateFromDayNumber(day);
    return date.isValid() ? MezzanotteLocale(date) : QDateTime(date, QTime(0, 0));
  }
  const double fraction = std::fabs(day - std::trunc(day));
  // Rounds to the nearest millisecond because a double rarely holds the fraction exactly; 0.25
  // becomes 21600000, that is 06:00.
  const auto msecs = static_cast<int>(std::llround(fraction * kMillisecondsPerDay));
  QDate date = dateFromDayNumber(day);
  // A fraction just below 1 can round to 86400000, which QTime cannot represent: 1.999999999999
  // becomes 1/1/1900 at midnight.
  if (msecs >= 86400000) return QDateTime(date.addDays(day < 0 ? -1 : 1), QTime(0, 0));
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs));
}

void TDatiIva::InitValori(bool flCompIvaAcqMesePrec) {
  *this = TDatiIva{};
  // Must follow the reset, which would otherwise set the flag back to false.
  FlCompIvaAcqMesePrec = flCompIvaAcqMesePrec;
}

void TDatiIva::InitValori() { InitValori(XZT4Config != nullptr && XZT4Config->GetBCGE01()->FlCompIvaAcqMesePrec()); }

// Not everything returns to zero: the type and series fields go back to -1 and the two FlSconti
// fields to 2.
void TDatiListino::Inizializza() { *this = TDatiListino{}; }

// Drops the QProvv pointer without closing or deleting the dataset.
void TAgenteInfo::Inizializza() { *this = TAgenteInfo{}; }

void TProvvInfo::Inizializza() {
  FlProvvRigo = false;
  FlAgentiRigo = false;
  Agente1.Inizializza();
  Agente2.Inizializza();
  Agente3.Inizializza();
}

void clearCompanySettings() {
  ApplConfig = TApplConfig{};
  ContiFissi = TContiFissi{};
  EserciziContabili.fill(TDatiProtCont{});
  NumEsercizi = 0;
  ParametriIvaEditoria = TParsIvaEditoria{};
  BARCConfig = TBARCConfig{};
  FlRimInizCarico = false;
  TestoErrore.clear();
}

// Years keep the order of the calls and duplicates are not detected, so the caller must add them
// by start date.
bool addFiscalYear(const TDatiProtCont& year) {
  if (NumEsercizi < 0) NumEsercizi = 0;
  if (NumEsercizi >= kMaxEserciziContabili) return false;
  EserciziContabili[static_cast<std::size_t>(NumEsercizi++)] = year;
  return true;
}

bool addEuroAreaCurrency(const QString& divisa, long double cambio) {
  if (ApplConfig.MaxDiviseUE < 0) ApplConfig.MaxDiviseUE = 0;
  if (ApplConfig.MaxDiviseUE >= kMaxDiviseUE) return false;
  // MaxDiviseUE is a count, not the last index: with 2 currencies stored, the next goes to index 2
  // and the count becomes 3.
  ApplConfig.DiviseUE[static_cast<std::size_t>(ApplConfig.MaxDiviseUE++)] = TDiviseUE{divisa, cambio};
  return true;
}
