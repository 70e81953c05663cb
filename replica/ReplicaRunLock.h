#pragma once
// Two unattended runs of one SQLite company on this machine. The first takes
// a lock file beside the company's database for its whole run; a second
// finds it taken and is refused at once, before it waits on the company
// file, which the first holds for writing through its receive.
//
// An events-log row that cannot be written when its run ends (the company
// file locked by the other run) is kept in a side file beside the company's
// database, owner-only, and written to the events log by the next run that
// can write: the first run at its end, or any later run at its start. So
// every refused run reaches the events log, at the latest when the lock is
// released.

#include <QString>
#include <QStringList>
#include <functional>

class TXBloccoRiallineamento {
 public:
  TXBloccoRiallineamento() = default;
  ~TXBloccoRiallineamento();
  TXBloccoRiallineamento(const TXBloccoRiallineamento&) = delete;
  TXBloccoRiallineamento& operator=(const TXBloccoRiallineamento&) = delete;

  // Takes the run lock of the company's database file without waiting:
  // false when another run holds it (true, holding nothing, when the lock
  // file cannot be made: the reservation still guards the run).
  bool Prendi(const QString& fileDitta);

 private:
  int fd_ = -1;
};

// The side file of the events-log rows waiting for the company file.
QString FileEventiSospesi(const QString& fileDitta);

// Appends a row (event, state, texts) to the side file.
void AccodaEventoSospeso(const QString& fileDitta, const QString& evento, int stato, const QStringList& testi);

// Writes every waiting row through `scrivi` (event, state, texts: true when
// written), oldest first; the rows written leave the side file, the others
// stay for the next run. The number of rows written.
int ScaricaEventiSospesi(const QString& fileDitta,
                         const std::function<bool(const QString&, int, const QStringList&)>& scrivi);

// A test's pause point of the realignment: with TAVO_REPLICA_PAUSA naming a
// point, the program prints "PAUSA <point>" there and waits for a line on
// its standard input. Nothing without the variable.
void InstallaPausaDiProva();
