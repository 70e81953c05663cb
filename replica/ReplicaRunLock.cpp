#include "replica/ReplicaRunLock.h"

#include "agents/replication/XzqvAgentiDMReplica.h"
#include "framework/data/XErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int apri(const QString& file) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw XException(QStringLiteral("Impossibile aprire il file %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
  return fd;
}

// The side file, held exclusively while it is read or written.
class FileBloccato {
 public:
  explicit FileBloccato(const QString& file) : fd_(apri(file)) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileBloccato() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

QByteArray leggiTutto(int fd) {
  QByteArray out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, n);
  }
  return out;
}

void scriviTutto(int fd, const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw XException(QStringLiteral("Impossibile scrivere gli eventi in sospeso"));
    done += n;
  }
}

}  // namespace

TXBloccoRiallineamento::~TXBloccoRiallineamento() {
  if (fd_ >= 0) ::close(fd_);
}

bool TXBloccoRiallineamento::Prendi(const QString& fileDitta) {
  if (fd_ >= 0) return true;
  // A folder where the lock cannot be made leaves the reservation alone to
  // guard the run, as before.
  const int fd = ::open(QFile::encodeName(fileDitta + QStringLiteral(".riallineamento.lock")).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

QString FileEventiSospesi(const QString& fileDitta) { return fileDitta + QStringLiteral(".eventi-sospesi"); }

void AccodaEventoSospeso(const QString& fileDitta, const QString& evento, int stato, const QStringList& testi) {
  QJsonObject riga{{QStringLiteral("evento"), evento},
                   {QStringLiteral("stato"), stato},
                   {QStringLiteral("testi"), QJsonArray::fromStringList(testi)}};
  FileBloccato f(FileEventiSospesi(fileDitta));
  ::lseek(f.fd(), 0, SEEK_END);
  scriviTutto(f.fd(), QJsonDocument(riga).toJson(QJsonDocument::Compact) + '\n');
  ::fsync(f.fd());
}

int ScaricaEventiSospesi(const QString& fileDitta,
                         const std::function<bool(const QString&, int, const QStringList&)>& scrivi) {
  const QString nome = FileEventiSospesi(fileDitta);
  if (!QFile::exists(nome)) return 0;
  FileBloccato f(nome);
  const QList<QByteArray> righe = leggiTutto(f.fd()).split('\n');
  QByteArray restano;
  int scritte = 0;
  for (const QByteArray& riga : righe) {
    if (riga.trimmed().isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(riga).object();
    QStringList testi;
    for (const QJsonValue& v : o.value(QStringLiteral("testi")).toArray()) testi << v.toString();
    // A row that does not read is kept as it is: nothing is lost.
    if (!o.isEmpty() && scrivi(o.value(QStringLiteral("evento")).toString(), o.value(QStringLiteral("stato")).toInt(), testi))
      ++scritte;
    else
      restano += riga + '\n';
  }
  if (scritte == 0) return 0;
  if (::ftruncate(f.fd(), 0) != 0) throw XException(QStringLiteral("Impossibile aggiornare gli eventi in sospeso"));
  ::lseek(f.fd(), 0, SEEK_SET);
  scriviTutto(f.fd(), restano);
  return scritte;
}

void InstallaPausaDiProva() {
  const QString punto = qEnvironmentVariable("TAVO_REPLICA_PAUSA");
  if (punto.isEmpty()) return;
  TFXzqvAgentiDMReplica::SetPuntoDiPausaPredefinito([punto](const QString& p) {
    if (p != punto) return;
    std::printf("PAUSA %s\n", qPrintable(p));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return;
  });
}
