/*
 * Keeps events-log rows that could not be written at once in a side file and hands them out again
 * later. Appending cuts the texts to the limits the reader checks, then adds one JSON line.
 * Draining checks the file line after line, offers the good rows to the caller's function and
 * rewrites the file with the refused ones. Both paths go through one opening routine that vets the
 * file, and both hold an exclusive lock until they return, so an append waits while a drain reads
 * and rewrites.
 */
#include "agents/replication/EventiSospesi.h"

#include "framework/data/XErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The limits of a row: what the program writes stays well inside them.
constexpr qsizetype kRigaMassima = 1024 * 1024;
constexpr qsizetype kTestiMassimi = 150;
constexpr qsizetype kTestoMassimo = 2000;
// The reader refuses a row whose first text differs from this at all, so a change here also
// discards the rows already waiting in a side file.
const QString kPrimaRiga = QStringLiteral("Riallineamento automatico.");
// In alphabetical order, because it is compared with the sorted keys of a row; a field added out
// of order would make the reader refuse each row.
const QStringList kCampi{QStringLiteral("data"), QStringLiteral("ditta"), QStringLiteral("evento"),
                         QStringLiteral("stato"), QStringLiteral("testi")};

// Reads errno, so it has to run before another system call, such as a close, can change it.
QString errore() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Append and drain both name the company through this; the absolute path makes a relative and a
// full spelling of the same file agree.
QString dittaDi(const QString& fileDitta) { return QFileInfo(fileDitta).absoluteFilePath(); }

// Something else in the file's place (a link, a FIFO, a folder, a file of
// another user or with other names): renamed aside, never opened.
void spostaDaParte(const QString& file, const QString& motivo, const std::function<void(const QString&)>& avviso) {
  const QString altrove = file + QStringLiteral(".non-valido-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
  if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(altrove).constData()) != 0) {
    throw XException(QStringLiteral("Il file %1 %2 e non può essere spostato: %3").arg(file, motivo, errore()));
  }
  if (avviso) avviso(QStringLiteral("Il file %1 %2: spostato in %3.").arg(file, motivo, altrove));
}

// The file opened for reading and writing: never through a link, only a
// regular file of this user with no other name, made owner-only. -1 when
// it does not exist and `crea` is false.
int apriSicuro(const QString& file, bool crea, const std::function<void(const QString&)>& avviso) {
  const QByteArray nome = QFile::encodeName(file);
  // Two rounds at most: the first may find something unfit and move it aside, the second creates a
  // fresh file. O_EXCL in the second makes the open fail if something has taken the name in
  // between.
  for (int tentativo = 0; tentativo < 2; ++tentativo) {
    const int flags =
        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (crea ? O_CREAT : 0) | (tentativo > 0 ? O_EXCL : 0);
    const int fd = ::open(nome.constData(), flags, 0600);
    if (fd < 0) {
      if (errno == ENOENT && !crea) return -1;
      // ELOOP is a link stopped by O_NOFOLLOW, EISDIR a folder, ENXIO for instance a socket. These
      // fail at open, while a FIFO may open and is caught by the fstat test below.
      if (tentativo == 0 && (errno == ELOOP || errno == EISDIR || errno == ENXIO)) {
        spostaDaParte(file, QStringLiteral("non è un file regolare"), avviso);
        if (!crea) return -1;
        continue;
      }
      throw XException(QStringLiteral("Impossibile aprire il file %1: %2").arg(file, errore()));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const QString e = errore();
      ::close(fd);
      throw XException(QStringLiteral("Impossibile leggere il file %1: %2").arg(file, e));
    }
    // Tested on the open descriptor and not on the path, so the answer belongs to the very file
    // that will be read and written.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
      ::close(fd);
      if (tentativo > 0) break;
      spostaDaParte(file,
                    !S_ISREG(st.st_mode)       ? QStringLiteral("non è un file regolare")
                    : st.st_uid != ::geteuid() ? QStringLiteral("non è dell'utente del programma")
                                               : QStringLiteral("ha altri nomi"),
                    avviso);
      if (!crea) return -1;
      continue;
    }
    if ((st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  throw XException(QStringLiteral("Impossibile aprire il file %1: non è un file regolare dell'utente").arg(file));
}

// The side file, held exclusively while it is read or written.
class FileBloccato {
 public:
  explicit FileBloccato(int fd) : fd_(fd) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor also releases the lock, on an exception too.
  ~FileBloccato() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

QByteArray leggiTutto(int fd) {
  QByteArray out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[65536];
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
    if (n < 0) throw XException(QStringLiteral("Impossibile scrivere gli eventi in sospeso: ") + errore());
    // write may take only part of the data; the loop goes on from there.
    done += n;
  }
}

// The row a line holds when it is one this program wrote for this company;
// else the reason it is not.
std::optional<TEventoSospeso> leggiRiga(const QByteArray& riga, const QString& ditta, QString& motivo) {
  if (riga.size() > kRigaMassima) {
    motivo = QStringLiteral("riga troppo lunga");
    return std::nullopt;
  }
  QJsonParseError e{};
  const QJsonDocument doc = QJsonDocument::fromJson(riga, &e);
  if (e.error != QJsonParseError::NoError || !doc.isObject()) {
    motivo = QStringLiteral("riga non leggibile");
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  QStringList campi = o.keys();
  campi.sort();
  if (campi != kCampi) {
    motivo = QStringLiteral("campi non previsti");
    return std::nullopt;
  }
  if (o.value(QStringLiteral("ditta")).toString() != ditta) {
    motivo = QStringLiteral("riga di un'altra ditta");
    return std::nullopt;
  }
  TEventoSospeso r;
  r.evento = o.value(QStringLiteral("evento")).toString();
  if (r.evento != kEventoSospeso) {
    motivo = QStringLiteral("evento non previsto");
    return std::nullopt;
  }
  const QJsonValue stato = o.value(QStringLiteral("stato"));
  // A missing or non-numeric value becomes -1 and fails; 1.5 fails as well, so the cast to int
  // below loses nothing.
  const double s = stato.toDouble(-1);
  if (!stato.isDouble() || (s != 0 && s != 1 && s != 2)) {
    motivo = QStringLiteral("stato non valido");
    return std::nullopt;
  }
  r.stato = int(s);
  const QJsonValue testi = o.value(QStringLiteral("testi"));
  if (!testi.isArray() || testi.toArray().isEmpty() || testi.toArray().size() > kTestiMassimi) {
    motivo = QStringLiteral("testo non valido");
    return std::nullopt;
  }
  for (const QJsonValue& v : testi.toArray()) {
    if (!v.isString() || v.toString().size() > kTestoMassimo) {
      motivo = QStringLiteral("testo non valido");
      return std::nullopt;
    }
    r.testi << v.toString();
  }
  if (r.testi.first() != kPrimaRiga) {
    motivo = QStringLiteral("testo non valido");
    return std::nullopt;
  }
  r.data = QDateTime::fromString(o.value(QStringLiteral("data")).toString(), Qt::ISODateWithMs);
  // A date up to one day ahead is still accepted, so a small clock difference does not discard a
  // row.
  if (!r.data.isValid() || r.data.date().year() < 2000 || r.data > QDateTime::currentDateTime().addDays(1)) {
    motivo = QStringLiteral("data non valida");
    return std::nullopt;
  }
  return r;
}

}  // namespace

QString FileEventiSospesi(const QString& fileDitta) { return fileDitta + QStringLiteral(".eventi-sospesi"); }
QString FileEventiScartati(const QString& fileDitta) { return fileDitta + QStringLiteral(".eventi-scartati"); }

void AccodaEventoSospeso(const QString& fileDitta, const QString& evento, int stato, const QStringList& testi,
                         const QDateTime& data) {
  // Within the limits the reader checks: the first texts and the last ones.
  QStringList righe;
  for (const QString& t : testi) righe << t.left(kTestoMassimo);
  // With 200 texts, those at 0 to 74 and 125 to 199 stay; the opening text survives, which the
  // reader requires.
  if (righe.size() > kTestiMassimi)
    righe = righe.mid(0, kTestiMassimi / 2) + righe.mid(righe.size() - kTestiMassimi / 2);
  const QJsonObject riga{{QStringLiteral("evento"), evento},
                         {QStringLiteral("stato"), stato},
                         {QStringLiteral("testi"), QJsonArray::fromStringList(righe)},
                         {QStringLiteral("data"), data.toString(Qt::ISODateWithMs)},
                         {QStringLiteral("ditta"), dittaDi(fileDitta)}};
  FileBloccato f(apriSicuro(FileEventiSospesi(fileDitta), true, {}));
  ::lseek(f.fd(), 0, SEEK_END);
  // Compact JSON holds no raw line break, since one inside a text is escaped, so the newline added
  // here is the only one and the reader can split on it.
  scriviTutto(f.fd(), QJsonDocument(riga).toJson(QJsonDocument::Compact) + '\n');
  ::fsync(f.fd());
}

// The lock stays held while `scrivi` and the row warnings run: neither may append to the same side
// file, as that would open it a second time and wait for this very lock.
int ScaricaEventiSospesi(const QString& fileDitta, const std::function<bool(const TEventoSospeso&)>& scrivi,
                         const std::function<void(const QString&)>& avviso) {
  const QString nome = FileEventiSospesi(fileDitta);
  FileBloccato f(apriSicuro(nome, false, avviso));
  if (f.fd() < 0) return 0;
  const QString ditta = dittaDi(fileDitta);
  const QList<QByteArray> righe = leggiTutto(f.fd()).split('\n');
  QByteArray restano, scartate;
  int scritte = 0, numero = 0;
  QStringList avvisi;
  for (const QByteArray& riga : righe) {
    // Blank lines count too, so the number in a warning is the line's place in the file.
    ++numero;
    if (riga.trimmed().isEmpty()) continue;
    QString motivo;
    const std::optional<TEventoSospeso> r = leggiRiga(riga, ditta, motivo);
    if (!r) {
      scartate += riga + '\n';
      avvisi << QStringLiteral("Eventi in sospeso: riga %1 scartata (%2), spostata in %3.")
                    .arg(numero)
                    .arg(motivo, FileEventiScartati(fileDitta));
      continue;
    }
    if (scrivi(*r))
      ++scritte;
    else
      restano += riga + '\n';
  }
  // With no row written and none discarded, the file already holds what should stay, so it is not
  // touched.
  if (scritte == 0 && scartate.isEmpty()) return 0;
  // The discarded lines first: once the side file is rewritten they are
  // only there.
  if (!scartate.isEmpty()) {
    FileBloccato altrove(apriSicuro(FileEventiScartati(fileDitta), true, avviso));
    ::lseek(altrove.fd(), 0, SEEK_END);
    scriviTutto(altrove.fd(), scartate);
    ::fsync(altrove.fd());
  }
  // Rewritten in place, not replaced by a new file, so a process waiting for the lock on this one
  // finds the remaining rows here. The seek after it matters: the offset is still at the old end,
  // and writing there would leave a gap of zero bytes at the start.
  if (::ftruncate(f.fd(), 0) != 0) throw XException(QStringLiteral("Impossibile aggiornare gli eventi in sospeso"));
  ::lseek(f.fd(), 0, SEEK_SET);
  scriviTutto(f.fd(), restano);
  ::fsync(f.fd());
  // Told last, when what the warnings say about moved lines has become true.
  if (avviso)
    for (const QString& a : avvisi) avviso(a);
  return scritte;
}
