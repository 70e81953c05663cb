/*
 * Works out production time: the minutes worked on each day of a year, steps over worked days, and
 * the days or seconds between two instants. TXCalendariProduzione finds a calendar by code or
 * builds it; the calendar reads its weekly pattern once and adds a year when a date in it is first
 * asked for. A year takes the pattern and subtracts the closures. Calendars and years stay in
 * memory until cleared, so rows changed in the database meanwhile are not seen.
 */
#include "erp/base/XPRDCalendari.h"

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"

#include <algorithm>

using namespace sqlrows;

namespace {

// Endings of the weekday columns, placed by Qt's day number (1 Monday to 7 Sunday); entry 0 only
// fills the gap.
const char* const kGiorni[] = {"", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};

// Ten years of days: a calendar that finds no worked day within them has none.
constexpr int kPassiMassimi = 3653;

int SecondoDelGiorno(const QDateTime& v) {
  const QTime t = v.time();
  return t.hour() * 3600 + t.minute() * 60 + t.second();
}

// The pause time of a weekday that starts within [da, a).
int Pause(const TXCalInfoPerDay& info, int da, int a) {
  int totale = 0;
  auto conta = [&](int inizio, int durata) {
    // A pause that begins before da counts for nothing, and one still running at a is cut there.
    // With a = 44000, a pause starting at 43200 and lasting 3600 adds 800.
    if (inizio >= da && inizio < a) totale += std::min(durata, a - inizio);
  };
  conta(info.StartPausa1, info.DurataPausa1);
  conta(info.StartPausa2, info.DurataPausa2);
  return totale;
}

}  // namespace

int OreMinutiInSecondi(long double oreMinuti) {
  const long long ore = static_cast<long long>(oreMinuti);
  const long long centesimi = static_cast<long long>(ArrotondaValore(0, oreMinuti * 100));
  return int(ore * 3600 + (centesimi % 100) * 60);
}

// --- one year of one calendar ------------------------------------------------

TXCalendarioProduzioneDettXAnno::TXCalendarioProduzioneDettXAnno(TXDatabase* Database,
                                                                 TXCalendarioProduzione* CalProduzione, int Anno)
    : FAnno(Anno), FMaxGiorni(QDate::isLeapYear(Anno) ? 366 : 365) {
  const int primo = QDate(Anno, 1, 1).dayOfWeek();
  for (int i = 1; i <= FMaxGiorni; ++i) {
    // Carries the weekday on from 1 January. If that is a Wednesday (3), day 1 gives (0 + 2) % 7 +
    // 1 = 3 and day 6 gives (5 + 2) % 7 + 1 = 1, a Monday.
    const int giorno = ((i - 1 + primo - 1) % 7) + 1;
    const int minuti = CalProduzione->GetInfoPerDay(giorno).MinutiLavorativi;
    if (minuti > 0) FGiorni[size_t(i)] = minuti;
  }
  if (!Database) return;
  // The end is 1 January of the next year, excluded, so closures stored with a time on 31 December
  // are still found. Kinds 0 and 1 apply to every calendar, kind 5 only to the calendar it names.
  const auto chiusure = AllRows(
      *Database,
      QStringLiteral("SELECT Data, OreChiusura FROM PRDCalendariChiusure\n"
                     "WHERE Data >= :Inizio AND Data < :Fine\n"
                     " AND ( FlTipoChiusura IN ( 0, 1 ) OR ( FlTipoChiusura = 5 AND IdCalendario = :Calendario ) )"),
      {{QStringLiteral("Inizio"), QDateTime(QDate(Anno, 1, 1), QTime(0, 0))},
       {QStringLiteral("Fine"), QDateTime(QDate(Anno + 1, 1, 1), QTime(0, 0))},
       {QStringLiteral("Calendario"), TextParam(CalProduzione->IdCalendario())}});
  for (const SqlRow& r : chiusure) {
    const QDate data = dateFromDayNumber(r.Day(QStringLiteral("Data")));
    // Keeps a row without a usable date from being charged to some other day of this year.
    if (!data.isValid() || data.year() != Anno) continue;
    int& minuti = FGiorni[size_t(data.dayOfYear())];
    // Closures of the same day add up but never go below zero: 480 minutes less 300 leaves 180,
    // and a further 240 leaves 0.
    minuti = std::max(0, minuti - OreMinutiInMinuti(r.Amount(QStringLiteral("OreChiusura"))));
  }
}

// Day 366 of a common year, like any index outside the year, reads as not worked.
int TXCalendarioProduzioneDettXAnno::getGiorno(int index) const {
  return index >= 1 && index <= FMaxGiorni ? FGiorni[size_t(index)] : 0;
}

TXElencoCalendarioProduzioneDettXAnno::TXElencoCalendarioProduzioneDettXAnno(TXDatabase* Database,
                                                                             TXCalendarioProduzione* CalProduzione)
    : FDatabase(Database), FCalProduzione(CalProduzione) {}

TXElencoCalendarioProduzioneDettXAnno::~TXElencoCalendarioProduzioneDettXAnno() { Clear(); }

TXCalendarioProduzioneDettXAnno* TXElencoCalendarioProduzioneDettXAnno::GetDettaglio(int index) const {
  // An index outside the list raises std::out_of_range.
  return FList.at(size_t(index)).get();
}

void TXElencoCalendarioProduzioneDettXAnno::Clear() {
  while (!FList.empty()) FList.pop_back();
}

// Does not look for the year first; GetDettaglioAnno does, and adds it only when absent. The list
// holds pointers, so details handed out earlier stay valid as it grows.
TXCalendarioProduzioneDettXAnno* TXElencoCalendarioProduzioneDettXAnno::AddAnno(int Anno) {
  FList.push_back(std::make_unique<TXCalendarioProduzioneDettXAnno>(FDatabase, FCalProduzione, Anno));
  return FList.back().get();
}

// --- one calendar ------------------------------------------------------------

TXCalendarioProduzione::TXCalendarioProduzione(TXDatabase* Database, const QString& IdCalendario)
    : FDatabase(Database), FIdCalendario(IdCalendario) {
  // The list only stores this pointer here. Years are built on later requests, when the weekly
  // pattern they read has been filled.
  FElencoAnni = std::make_unique<TXElencoCalendarioProduzioneDettXAnno>(Database, this);
  if (!Database) throw XException(QStringLiteral("Calendario \"%1\" non esistente!").arg(IdCalendario));
  const auto riga = FirstRow(*Database, QStringLiteral("SELECT * FROM PRDCalendari WHERE IdCalendario = :Calendario"),
                             {{QStringLiteral("Calendario"), TextParam(IdCalendario)}});
  if (!riga) throw XException(QStringLiteral("Calendario \"%1\" non esistente!").arg(IdCalendario));
  // Column names are a stem plus the weekday's ending, such as "OreNumero" + "Lun". Only
  // MinutiLavorativi is kept in minutes; the other values are in seconds from midnight or seconds
  // of length.
  for (int g = 1; g <= 7; ++g) {
    const QString s = QLatin1StringView(kGiorni[g]);
    auto intero = [&](const char* nome) { return riga->Int(QLatin1StringView(nome) + s); };
    auto ora = [&](const char* nome) { return OreMinutiInSecondi(riga->Amount(QLatin1StringView(nome) + s)); };
    TXCalInfoPerDay& info = FInfoPerDay[size_t(g)];
    info.MinutiLavorativi = intero("OreNumero") * 60 + intero("MinNumero");
    info.StartTime = ora("OraInizio");
    info.ExtraTimeAnte = intero("MinutiAnteTurno") * 60;
    info.ExtraTimePost = intero("MinutiPostTurno") * 60;
    info.StartPausa1 = ora("OraInizioPausa01");
    info.DurataPausa1 = intero("MinutiPausa01") * 60;
    info.StartPausa2 = ora("OraInizioPausa02");
    info.DurataPausa2 = intero("MinutiPausa02") * 60;
  }
}

TXCalendarioProduzione::~TXCalendarioProduzione() = default;

// Day numbers outside 1 to 7, such as the 0 Qt gives for an invalid date, get a default entry
// instead of reading past the array.
TXCalInfoPerDay TXCalendarioProduzione::GetInfoPerDay(int index) const {
  return index >= 1 && index <= 7 ? FInfoPerDay[size_t(index)] : TXCalInfoPerDay{};
}

TXCalendarioProduzioneDettXAnno* TXCalendarioProduzione::GetDettaglioAnno(int Anno) {
  for (int i = 0; i < FElencoAnni->Count(); ++i)
    if (FElencoAnni->GetDettaglio(i)->Anno() == Anno) return FElencoAnni->GetDettaglio(i);
  return FElencoAnni->AddAnno(Anno);
}

int TXCalendarioProduzione::MinutiLavorativi(const QDateTime& vData) {
  const QDate d = vData.date();
  if (!d.isValid()) return 0;
  return GetDettaglioAnno(d.year())->getGiorno(d.dayOfYear());
}

bool TXCalendarioProduzione::DataValida(const QDateTime& vData) { return MinutiLavorativi(vData) > 0; }

// Moves one day at a time, keeps the time of day and counts only worked days: on a Monday to
// Friday calendar, Friday plus 1 is Monday. With nGiorni of 0 or less the date comes back as it
// is, even if not worked.
QDateTime TXCalendarioProduzione::Passo(const QDateTime& vData, int nGiorni, int verso) {
  if (nGiorni <= 0) return vData;
  QDateTime d = vData;
  int contati = 0, vuoti = 0;
  while (contati < nGiorni) {
    d = QDateTime(d.date().addDays(verso), d.time());
    if (DataValida(d)) {
      ++contati;
      // The limit applies to one unbroken run of days without work, not to the whole distance.
      // Without it, a calendar with no worked days would loop for ever.
      vuoti = 0;
    } else if (++vuoti > kPassiMassimi) {
      throw XException(
          QStringLiteral("Calendario \"%1\": nessun giorno lavorativo entro dieci anni").arg(FIdCalendario));
    }
  }
  return d;
}

QDateTime TXCalendarioProduzione::DataSuccessiva(const QDateTime& vData) { return DataSuccessiva(vData, 1); }
QDateTime TXCalendarioProduzione::DataSuccessiva(const QDateTime& vData, int nGiorni) {
  return Passo(vData, nGiorni, 1);
}
QDateTime TXCalendarioProduzione::DataPrecedente(const QDateTime& vData) { return DataPrecedente(vData, 1); }
QDateTime TXCalendarioProduzione::DataPrecedente(const QDateTime& vData, int nGiorni) {
  return Passo(vData, nGiorni, -1);
}

// The dates may come in either order. Both ends are first moved inward to worked days, then the
// steps between them are counted: Thursday to Tuesday, both at midnight on a Monday to Friday
// calendar, gives 3, or 4 with FlConsideraData2.
int TXCalendarioProduzione::NumeroGiorni(const QDateTime& vData1, const QDateTime& vData2, bool FlConsideraData2) {
  QDateTime d1 = std::min(vData1, vData2), d2 = std::max(vData1, vData2);
  if (!DataValida(d1)) d1 = DataSuccessiva(d1);
  if (!DataValida(d2)) d2 = DataPrecedente(d2);
  // The ends cross when no worked day lies between them: Saturday to Sunday becomes Monday and
  // Friday.
  if (d1 > d2) return 0;
  int giorni = 0;
  while (d1 < d2) {
    d1 = DataSuccessiva(d1);
    ++giorni;
  }
  return FlConsideraData2 ? giorni + 1 : giorni;
}

// Takes the seconds worked up to the later instant, adds the full days back to the earlier one's
// day and subtracts what had passed there. With 480 minutes from 08:00 and a pause from 12:00 to
// 13:00, Monday 10:00 to Tuesday 14:00 gives 18000 + 28800 - 7200 = 39600. The result is -1 when
// either instant lies outside a worked shift.
int TXCalendarioProduzione::DifferenzaInSecondi(const QDateTime& vData1, const QDateTime& vData2) {
  struct Istante {
    QDate data;
    int secondo = 0;
  };
  // The day of the shift an instant belongs to, and its second in it; false
  // when that day is not worked or the instant is past the shift's end.
  auto normalizza = [this](const QDateTime& v, Istante& i) {
    i.data = v.date();
    i.secondo = SecondoDelGiorno(v);
    const TXCalInfoPerDay prima = GetInfoPerDay(i.data.dayOfWeek());
    // Before the shift's start, less its extra time, an instant belongs to the shift of the day
    // before. For shifts starting at 22:00 (79200), 02:00 becomes second 93600 of the previous
    // day, four hours into that shift.
    if (i.secondo < prima.StartTime - prima.ExtraTimeAnte) {
      i.data = i.data.addDays(-1);
      i.secondo += 86400;
    }
    const QDateTime giorno(i.data, QTime(0, 0));
    if (!DataValida(giorno)) return false;
    // Read again because the day may have moved back, and the weekday with it.
    const TXCalInfoPerDay info = GetInfoPerDay(i.data.dayOfWeek());
    const long long fine = static_cast<long long>(info.StartTime) + info.MinutiLavorativi * 60LL + info.DurataPausa1 +
                           info.DurataPausa2 + info.ExtraTimePost;
    return i.secondo <= fine;
  };
  Istante a, b;
  if (!normalizza(std::min(vData1, vData2), a) || !normalizza(std::max(vData1, vData2), b)) return -1;

  const TXCalInfoPerDay info2 = GetInfoPerDay(b.data.dayOfWeek());
  QDateTime d2(b.data, QTime(0, 0));
  long long risultato = b.secondo - info2.StartTime - Pause(info2, info2.StartTime, b.secondo);
  // Extra time after the shift adds nothing beyond the day's minutes, which here already have the
  // closures taken off.
  risultato = std::min<long long>(risultato, MinutiLavorativi(d2) * 60LL);
  // The loop ends exactly on a.data, since normalizza accepted it only as a worked day and
  // DataPrecedente stops at each of those.
  while (d2.date() > a.data) {
    d2 = DataPrecedente(d2);
    risultato += MinutiLavorativi(d2) * 60LL;
  }
  const TXCalInfoPerDay info1 = GetInfoPerDay(a.data.dayOfWeek());
  risultato -= a.secondo - info1.StartTime - Pause(info1, info1.StartTime, a.secondo);
  return int(risultato);
}

// --- the list and the facade --------------------------------------------------

TXElencoCalendariProduzione::~TXElencoCalendariProduzione() { Clear(); }

TXCalendarioProduzione* TXElencoCalendariProduzione::GetCalendario(int index) const {
  return FList.at(size_t(index)).get();
}

// Frees the calendars with their years; pointers obtained from GetCalendario or AddCalendario are
// invalid afterwards.
void TXElencoCalendariProduzione::Clear() {
  while (!FList.empty()) FList.pop_back();
}

TXCalendarioProduzione* TXElencoCalendariProduzione::AddCalendario(const QString& IdCalendario) {
  // Built first: a code without a row adds nothing.
  auto calendario = std::make_unique<TXCalendarioProduzione>(FDatabase, IdCalendario);
  FList.push_back(std::move(calendario));
  return FList.back().get();
}

// Codes differing only in case share one entry, so "a1" finds a calendar loaded as "A1".
int TXElencoCalendariProduzione::IndexOf(const QString& IdCalendario) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i]->IdCalendario().compare(IdCalendario, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

TXCalendariProduzione::TXCalendariProduzione(TXDatabase* Database)
    : FDatabase(Database), FCalendari(std::make_unique<TXElencoCalendariProduzione>(Database)) {}

TXCalendariProduzione::~TXCalendariProduzione() = default;

void TXCalendariProduzione::Clear() { FCalendari->Clear(); }

// The first use of a code reads its row, later uses find it in the list. An unknown code raises at
// each call, since nothing is stored for it.
TXCalendarioProduzione* TXCalendariProduzione::Calendario(const QString& IdCalendario) {
  const int i = FCalendari->IndexOf(IdCalendario);
  return i >= 0 ? FCalendari->GetCalendario(i) : FCalendari->AddCalendario(IdCalendario);
}

// Like the other forwarding methods below, it may load the calendar first, so an unknown code
// raises instead of answering false.
bool TXCalendariProduzione::DataValida(const QString& IdCalendario, const QDateTime& vData) {
  return Calendario(IdCalendario)->DataValida(vData);
}
QDateTime TXCalendariProduzione::DataSuccessiva(const QString& IdCalendario, const QDateTime& vData) {
  return Calendario(IdCalendario)->DataSuccessiva(vData);
}
QDateTime TXCalendariProduzione::DataSuccessiva(const QString& IdCalendario, const QDateTime& vData, int nGiorni) {
  return Calendario(IdCalendario)->DataSuccessiva(vData, nGiorni);
}
QDateTime TXCalendariProduzione::DataPrecedente(const QString& IdCalendario, const QDateTime& vData) {
  return Calendario(IdCalendario)->DataPrecedente(vData);
}
QDateTime TXCalendariProduzione::DataPrecedente(const QString& IdCalendario, const QDateTime& vData, int nGiorni) {
  return Calendario(IdCalendario)->DataPrecedente(vData, nGiorni);
}
int TXCalendariProduzione::MinutiLavorativi(const QString& IdCalendario, const QDateTime& vData) {
  return Calendario(IdCalendario)->MinutiLavorativi(vData);
}
int TXCalendariProduzione::NumeroGiorni(const QString& IdCalendario, const QDateTime& vData1, const QDateTime& vData2,
                                        bool FlConsideraData2) {
  return Calendario(IdCalendario)->NumeroGiorni(vData1, vData2, FlConsideraData2);
}
