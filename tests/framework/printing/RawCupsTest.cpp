// The raw path through a real CUPS scheduler: a cupsd of the test's own on a
// private socket and spool folder, one raw queue whose backend (a script in
// a private copy of the server's programs folder) writes each job to a file.
// The bytes that arrive are the print's, control codes included. Skipped
// where cupsd is not installed.
#include "framework/printing/XRawPrinter.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

bool Scrivi(const QString& path, const QByteArray& testo, QFileDevice::Permissions permessi = {}) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(testo) != testo.size()) return false;
  f.close();
  return permessi == QFileDevice::Permissions() || f.setPermissions(permessi);
}

// Waits until `ready` holds or the time is up.
template <typename F>
bool Attendi(F ready, int ms) {
  QDeadlineTimer fine(ms);
  while (!ready()) {
    if (fine.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

// The scheduler of one test: started on a private folder, stopped (then
// killed) when the object goes, whatever the outcome.
class Scheduler {
 public:
  ~Scheduler() {
    cupsSetServer(nullptr);
    if (cupsd_.state() == QProcess::NotRunning) return;
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(5000)) {
      cupsd_.kill();
      cupsd_.waitForFinished(5000);
    }
  }
  // Empty when it runs; else the cause.
  QString Avvia(const QString& programma) {
    if (!dir_.isValid()) return QStringLiteral("cartella temporanea non creata");
    const QString root = dir_.path();
    for (const char* sub : {"spool", "tmp", "cache", "state", "log", "bin/backend"}) QDir(root).mkpath(sub);
    // The filters and helpers of the installed server; the backends ours.
    const QString serverBin = QStringLiteral("/usr/lib/cups");
    for (const char* sub : {"filter", "daemon", "notifier", "monitor", "driver", "cgi-bin"}) {
      const QString da = serverBin + QLatin1Char('/') + QLatin1String(sub);
      if (QFileInfo::exists(da)) QFile::link(da, root + QStringLiteral("/bin/") + QLatin1String(sub));
    }
    socket_ = root + QStringLiteral("/cups.sock");
    uscita_ = root + QStringLiteral("/uscita.prn");
    const QByteArray r = root.toUtf8();
    bool ok = Scrivi(root + QStringLiteral("/cupsd.conf"),
                     "Listen " + socket_.toUtf8() +
                         "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                         "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n</Policy>\n");
    ok = ok && Scrivi(root + QStringLiteral("/cups-files.conf"),
                      "ServerRoot " + r + "\nServerBin " + r + "/bin\nRequestRoot " + r + "/spool\nTempDir " + r +
                          "/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                          "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                          "/log/page_log\nPrintcap " + r + "/printcap\n");
    ok = ok && Scrivi(root + QStringLiteral("/printers.conf"),
                      "<Printer aghi>\nInfo Aghi\nDeviceURI provafile:" + uscita_.toUtf8() +
                          "\nState Idle\nAccepting Yes\nShared No\n</Printer>\n");
    // The job's file (no filters on a raw queue), written whole then renamed.
    ok = ok && Scrivi(root + QStringLiteral("/bin/backend/provafile"),
                      "#!/bin/sh\n"
                      "[ $# -eq 0 ] && { echo 'direct provafile \"Unknown\" \"File\"'; exit 0; }\n"
                      "out=${DEVICE_URI#provafile:}\n"
                      "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.tmp\"; else cat > \"$out.tmp\"; fi && "
                      "mv \"$out.tmp\" \"$out\"\n",
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!ok) return QStringLiteral("configurazione non scritta");
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    cupsd_.start(programma, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                             QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!cupsd_.waitForStarted(5000)) return QStringLiteral("cupsd non avviato");
    if (!Attendi([&] { return QFileInfo::exists(socket_) || cupsd_.state() == QProcess::NotRunning; }, 10000) ||
        cupsd_.state() == QProcess::NotRunning) {
      QFile log(root + QStringLiteral("/log/error_log"));
      log.open(QIODevice::ReadOnly);
      return QStringLiteral("cupsd non in ascolto: ") + QString::fromUtf8(cupsd_.readAll() + log.readAll());
    }
    cupsSetServer(socket_.toUtf8().constData());
    return QString();
  }
  const QString& Uscita() const { return uscita_; }

 private:
  QTemporaryDir dir_;
  QProcess cupsd_;
  QString socket_, uscita_;
};

TEST(RawCupsTest, ARawJobArrivesByteForByte) {
  const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin", "/usr/bin"});
  if (cupsd.isEmpty()) GTEST_SKIP() << "cupsd non installato (pacchetto Debian cups): prova della coda raw saltata";
  Scheduler scheduler;
  const QString causa = scheduler.Avvia(cupsd);
  ASSERT_TRUE(causa.isEmpty()) << causa.toStdString();
  struct Fabbrica {
    std::function<std::unique_ptr<IXRawPrinter>()> prima = RawPrinterFactory();
    ~Fabbrica() { RawPrinterFactory() = prima; }
  } fabbrica;
  RawPrinterFactory() = [] { return CreaStampanteCups(); };

  EXPECT_EQ(PortaStampante(QStringLiteral("aghi")), QStringLiteral("provafile:") + scheduler.Uscita());
  // Pitch, bold and reset codes, a form feed, a NUL and bytes above 127.
  const QList<QByteArray> righe = {QByteArray("\x1b"
                                              "@"
                                              "\x1b"
                                              "P"
                                              "BOLLA N. 15",
                                              15),
                                   QByteArray("\x1b"
                                              "E"
                                              "Citt\xe0"
                                              "\x1b"
                                              "F"
                                              "\x00"
                                              "|",
                                              11),
                                   QByteArray(), QByteArray("Totale: 1.234,50\x0c", 17)};
  QByteArray attesi;
  for (const QByteArray& r : righe) attesi += r + "\r\n";
  EXPECT_NO_THROW(StampaRaw(righe, QStringLiteral("aghi")));
  ASSERT_TRUE(Attendi([&] { return QFileInfo::exists(scheduler.Uscita()); }, 15000)) << "il lavoro non è arrivato";
  QFile f(scheduler.Uscita());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toHex(' ').toStdString(), attesi.toHex(' ').toStdString());

  // A queue the scheduler does not have: the print's message.
  try {
    StampaRaw(righe, QStringLiteral("mancante"));
    ADD_FAILURE() << "nessun errore";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Impossibile inviare la stampa alla stampante mancante"))
        << e.what();
  }
}

}  // namespace
