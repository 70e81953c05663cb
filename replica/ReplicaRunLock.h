#pragma once
// Two unattended runs of one SQLite company on this machine. The first takes
// a lock file beside the company's database for its whole run; a second
// finds it taken and is refused at once, before it waits on the company
// file, which the first holds for writing through its receive.
//
// An events-log row that cannot be written when its run ends (the company
// file locked by another program) waits in a side file beside the company's
// database (agents/replication/EventiSospesi.h) for the next run that holds
// the company: the first run at its end, any later run at its start, or the
// office's synchronisation after its run.

#include "agents/replication/EventiSospesi.h"

#include <QString>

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

// A test's pause point of the realignment: with TAVO_REPLICA_PAUSA naming a
// point, the program prints "PAUSA <point>" there and waits for a line on
// its standard input. Nothing without the variable.
void InstallaPausaDiProva();
