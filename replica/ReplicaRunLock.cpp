/*
 * Guards a run with an advisory flock on a file beside the company's database, and sets up an
 * optional pause for tests.
 */
#include "replica/ReplicaRunLock.h"

#include "agents/replication/XzqvAgentiDMReplica.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Closing the descriptor releases the lock; the file itself stays on disk.
TXBloccoRiallineamento::~TXBloccoRiallineamento() {
  if (fd_ >= 0) ::close(fd_);
}

bool TXBloccoRiallineamento::Prendi(const QString& fileDitta) {
  // Already held by this object, so asking again succeeds.
  if (fd_ >= 0) return true;
  // A folder where the lock cannot be made leaves the reservation alone to
  // guard the run, as before.
  const int fd = ::open(QFile::encodeName(fileDitta + QStringLiteral(".riallineamento.lock")).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  // LOCK_NB makes a taken lock fail at once instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstallaPausaDiProva() {
  const QString punto = qEnvironmentVariable("TAVO_REPLICA_PAUSA");
  if (punto.isEmpty()) return;
  TFXzqvAgentiDMReplica::SetPuntoDiPausaPredefinito([punto](const QString& p) {
    if (p != punto) return;
    std::printf("PAUSA %s\n", qPrintable(p));
    // Flushed so that a waiting reader sees the point before the program blocks.
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return;
  });
}
