#pragma once
// Production calendars: for each weekday the minutes worked, the shift's
// start, the tolerances around it and two pauses; dated closures take hours
// away from single days. A calendar turns into working minutes per day of
// the year and answers date questions against it (working day, next and
// previous working day, working minutes of a day, working days between two
// dates, working seconds between two instants).
//
// One facade serves the program (CalendariProduzione): the base data module
// creates it on the company connection, clears it at each company
// initialisation and frees it. A calendar is read on its first request and
// kept until Clear; a year's detail is built on the first question about
// that year. Times in the tables are written hours.minutes (8.30 is 08:30);
// weekday 1 is Monday.

#include <QDateTime>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TXDatabase;

// A time written hours.minutes in seconds from midnight (8.30 is 30,600).
int OreMinutiInSecondi(long double oreMinuti);

// The working data of one weekday, times in seconds from midnight of the
// shift's day. Held in 32 bits: every tolerance and pause the tables allow
// fits.
struct TXCalInfoPerDay {
  int MinutiLavorativi = 0;
  int StartTime = 0;
  int ExtraTimeAnte = 0;
  int ExtraTimePost = 0;
  int StartPausa1 = 0;
  int DurataPausa1 = 0;
  int StartPausa2 = 0;
  int DurataPausa2 = 0;
};

class TXCalendarioProduzione;

// The working minutes of one calendar in one year, day by day (index 1 is
// 1 January): the weekday's minutes less the closures of kinds 0 and 1 and
// of kind 5 of this calendar, never below 0.
class TXCalendarioProduzioneDettXAnno {
 public:
  TXCalendarioProduzioneDettXAnno(TXDatabase* Database, TXCalendarioProduzione* CalProduzione, int Anno);
  virtual ~TXCalendarioProduzioneDettXAnno() = default;
  virtual int getGiorno(int index) const;
  int Anno() const { return FAnno; }
  int MaxGiorni() const { return FMaxGiorni; }

 private:
  int FAnno = 0;
  int FMaxGiorni = 365;
  std::array<int, 367> FGiorni{};
};

// The year details of one calendar.
class TXElencoCalendarioProduzioneDettXAnno {
 public:
  TXElencoCalendarioProduzioneDettXAnno(TXDatabase* Database, TXCalendarioProduzione* CalProduzione);
  virtual ~TXElencoCalendarioProduzioneDettXAnno();
  virtual TXCalendarioProduzioneDettXAnno* GetDettaglio(int index) const;
  virtual void Clear();
  virtual TXCalendarioProduzioneDettXAnno* AddAnno(int Anno);
  int Count() const { return int(FList.size()); }

 private:
  std::vector<std::unique_ptr<TXCalendarioProduzioneDettXAnno>> FList;
  TXDatabase* FDatabase;
  TXCalendarioProduzione* FCalProduzione;
};

// One calendar, read from PRDCalendari at creation: raises "Calendario "%s"
// non esistente!" for a code without a row. A calendar without any worked
// day within ten years ahead (or behind) raises "Calendario "%s": nessun
// giorno lavorativo entro dieci anni" instead of searching for ever.
class TXCalendarioProduzione {
 public:
  TXCalendarioProduzione(TXDatabase* Database, const QString& IdCalendario);
  virtual ~TXCalendarioProduzione();
  TXCalendarioProduzione(const TXCalendarioProduzione&) = delete;
  TXCalendarioProduzione& operator=(const TXCalendarioProduzione&) = delete;

  const QString& IdCalendario() const { return FIdCalendario; }
  virtual TXCalendarioProduzioneDettXAnno* GetDettaglioAnno(int Anno);
  virtual bool DataValida(const QDateTime& vData);
  virtual QDateTime DataSuccessiva(const QDateTime& vData);
  virtual QDateTime DataSuccessiva(const QDateTime& vData, int nGiorni);
  virtual QDateTime DataPrecedente(const QDateTime& vData);
  virtual QDateTime DataPrecedente(const QDateTime& vData, int nGiorni);
  // The working minutes of the date's day (0 for a day not worked).
  virtual int MinutiLavorativi(const QDateTime& vData);
  // The working seconds between two instants (in either order), or -1 when
  // one falls on a day not worked or past the end of its shift.
  virtual int DifferenzaInSecondi(const QDateTime& vData1, const QDateTime& vData2);
  // The working days from one date to the other (in either order), the
  // second counted too with FlConsideraData2.
  virtual int NumeroGiorni(const QDateTime& vData1, const QDateTime& vData2, bool FlConsideraData2);
  // A copy of the weekday's data (1 Monday to 7 Sunday).
  TXCalInfoPerDay GetInfoPerDay(int index) const;

 private:
  QDateTime Passo(const QDateTime& vData, int nGiorni, int verso);
  TXDatabase* FDatabase;
  QString FIdCalendario;
  std::array<TXCalInfoPerDay, 8> FInfoPerDay{};
  std::unique_ptr<TXElencoCalendarioProduzioneDettXAnno> FElencoAnni;
};

// The calendars read so far.
class TXElencoCalendariProduzione {
 public:
  explicit TXElencoCalendariProduzione(TXDatabase* Database) : FDatabase(Database) {}
  virtual ~TXElencoCalendariProduzione();
  virtual TXCalendarioProduzione* GetCalendario(int index) const;
  // Frees the calendars from the last to the first.
  virtual void Clear();
  virtual TXCalendarioProduzione* AddCalendario(const QString& IdCalendario);
  // The position of the calendar of that code (without regard to case), or -1.
  virtual int IndexOf(const QString& IdCalendario) const;
  int Count() const { return int(FList.size()); }

 private:
  TXDatabase* FDatabase;
  std::vector<std::unique_ptr<TXCalendarioProduzione>> FList;
};

class TXCalendariProduzione {
 public:
  explicit TXCalendariProduzione(TXDatabase* Database);
  virtual ~TXCalendariProduzione();
  TXCalendariProduzione(const TXCalendariProduzione&) = delete;
  TXCalendariProduzione& operator=(const TXCalendariProduzione&) = delete;

  TXDatabase* Database() const { return FDatabase; }
  virtual void Clear();
  int Count() const { return FCalendari->Count(); }
  // The calendar of the code, read when not yet kept.
  virtual TXCalendarioProduzione* Calendario(const QString& IdCalendario);
  virtual bool DataValida(const QString& IdCalendario, const QDateTime& vData);
  virtual QDateTime DataSuccessiva(const QString& IdCalendario, const QDateTime& vData);
  virtual QDateTime DataSuccessiva(const QString& IdCalendario, const QDateTime& vData, int nGiorni);
  virtual QDateTime DataPrecedente(const QString& IdCalendario, const QDateTime& vData);
  virtual QDateTime DataPrecedente(const QString& IdCalendario, const QDateTime& vData, int nGiorni);
  virtual int MinutiLavorativi(const QString& IdCalendario, const QDateTime& vData);
  virtual int NumeroGiorni(const QString& IdCalendario, const QDateTime& vData1, const QDateTime& vData2,
                           bool FlConsideraData2);

 private:
  TXDatabase* FDatabase;
  std::unique_ptr<TXElencoCalendariProduzione> FCalendari;
};

// The program's one instance (null before the base data module creates it).
extern TXCalendariProduzione* CalendariProduzione;
