#pragma once
// The side file of the realignment's events-log rows that could not be
// written when their run ended (a SQLite company file locked by another
// program): one JSON line per row beside the company's database, owner-only,
// written to the events log by the next run that holds the company, the
// unattended program's or the office's synchronisation.
//
// The file is outside input: it is opened without following a link and only
// when it is a regular file of this user (made 0600 whatever it was); a
// file of another kind in its place is moved aside. Each line is checked
// when read: only the program's own "MOBIL" rows of this company, with their
// fields and lengths, go to the events log; any other line is moved to the
// file of discarded rows beside it, with a warning.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// The one event the side file holds.
inline const QString kEventoSospeso = QStringLiteral("MOBIL");

struct TEventoSospeso {
  QString evento;
  int stato = 0;
  QStringList testi;
  QDateTime data;  // when the run ended or was refused
};

// The side file of a company's database file, and the file of the lines
// taken out of it.
QString FileEventiSospesi(const QString& fileDitta);
QString FileEventiScartati(const QString& fileDitta);

// Appends a row to the side file; raises (with the reason) when it cannot.
void AccodaEventoSospeso(const QString& fileDitta, const QString& evento, int stato, const QStringList& testi,
                         const QDateTime& data = QDateTime::currentDateTime());

// Writes every waiting row through `scrivi` (true when written), oldest
// first; the rows written leave the side file, the others stay for the next
// run; lines that fail the check go to the discarded rows, each told to
// `avviso`. The number of rows written.
int ScaricaEventiSospesi(const QString& fileDitta, const std::function<bool(const TEventoSospeso&)>& scrivi,
                         const std::function<void(const QString&)>& avviso = {});
