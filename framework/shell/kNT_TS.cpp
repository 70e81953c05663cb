/*
 * Gives a running copy of the program a slot number of its own and names its work folder after it.
 * The slot is the first numbered lock file that can be locked; number and descriptor are kept in
 * the object, so later calls give the same answer. The free functions at the end work on one
 * instance for the process, built at first use.
 */
#include "framework/shell/kNT_TS.h"

#include "framework/shell/XFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Slot 7 gives "User.007" and slot 1234 gives "User.1234".
QString CartellaDiSlot(int slot) { return QStringLiteral("User.%1").arg(slot, 3, 10, QChar(u'0')); }

int NumeroSessioniDaArgomenti(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    if (!arg.startsWith(QStringLiteral("/TS="), Qt::CaseInsensitive)) continue;
    bool ok = false;
    // The prefix is four characters long, so "/TS= 12" gives 12 and "/TS=abc" gives 99. The first
    // match decides, even when a later argument holds a valid number.
    const int value = arg.mid(4, 255).trimmed().toInt(&ok);
    return ok ? value : 99;
  }
  return 99;
}

TSessionSlots::TSessionSlots(const QStringList& arguments, QString lockFolder, QString programName)
    : max_(NumeroSessioniDaArgomenti(arguments)), folder_(std::move(lockFolder)), program_(std::move(programName)) {}

TSessionSlots::~TSessionSlots() {
  // Closing the descriptor releases the lock, and with it the slot.
  if (fd_ >= 0) ::close(fd_);
}

int TSessionSlots::GetSlotSessione() {
  if (slot_ != 0) return slot_;
  // Set before the tests, so a failure is remembered too: later calls return -1 without trying
  // again, even if a slot has become free.
  slot_ = -1;
  if (!IsSessioneTerminalServer()) return slot_;
  // Only in a folder of the user's own: another user must not hold our slots.
  if (folder_.isEmpty() || !PreparaCartellaUtente(folder_)) return slot_;
  for (int i = 1; i <= max_; ++i) {
    const QByteArray path = QFile::encodeName(QDir(folder_).filePath(program_ + QStringLiteral(".%1.lock").arg(i)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;  // a lock file that cannot be opened: try the next slot
    // LOCK_NB makes a slot held by another copy fail at once instead of waiting for it to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      slot_ = i;
      break;
    }
    ::close(fd);
  }
  return slot_;
}

QString TSessionSlots::GetCartellaSessione() {
  if (!IsSessioneTerminalServer()) return {};
  const int slot = GetSlotSessione();
  return slot > 0 ? CartellaDiSlot(slot) : QString();
}

TSessionSlots& SlotSessioniProcesso() {
  static TSessionSlots instance = [] {
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (program.isEmpty()) program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', -1);
    QString folder;
    try {
      folder = CartelleSpeciali().CartellaPrivata() + QStringLiteral("tavo-slots");
    } catch (const std::exception&) {
      // No private folder: no slot can be taken, never one in a shared folder.
    }
    return TSessionSlots(args, folder, program);
  }();
  return instance;
}

QString GetNomeSessione() { return qEnvironmentVariable("SESSIONNAME").trimmed(); }
int GetNumeroSessioniTS() { return SlotSessioniProcesso().GetNumeroSessioniTS(); }
bool IsSessioneTerminalServer() { return SlotSessioniProcesso().IsSessioneTerminalServer(); }
int GetSlotSessione() { return SlotSessioniProcesso().GetSlotSessione(); }
QString GetCartellaSessione() { return SlotSessioniProcesso().GetCartellaSessione(); }
