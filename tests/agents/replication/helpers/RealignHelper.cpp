// A child process for the realignment tests: runs the receive of device 001
// on the company given and stops for good just before the receive commits,
// after printing "PAUSA", until it is killed.
//   replication_realign_helper <kind> <custom folder> <Name=Value>...
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/XzqvRiallineamento.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  TXDatabase ditta;
  ditta.SetTipoDataBase(static_cast<TTipoDataBase>(args.at(1).toInt()));
  ditta.SetParams(args.mid(3));
  ditta.SetCodiceDitta(QStringLiteral("DEMO"));
  TFXzqvAgentiDMReplica::SetPuntoDiPausaPredefinito([](const QString& punto) {
    if (punto != QLatin1String("conferma")) return;
    std::printf("PAUSA\n");
    std::fflush(stdout);
    for (;;) QThread::sleep(1);
  });
  try {
    ditta.Open();
    QStringList lines;
    int errors = 0, warnings = 0;
    RiallineaDatiConcentratore(ditta, args.at(2), QStringLiteral("DEMO"), QStringLiteral("001"),
                               QDateTime::currentDateTime(), false, false, true, false, lines, errors, warnings,
                               nullptr, nullptr, {}, true);
    std::printf("FINE %d %s\n", errors, qPrintable(lines.join(QLatin1Char('|'))));
  } catch (const std::exception& e) {
    std::printf("ERRORE %s\n", e.what());
  }
  std::fflush(stdout);
  return 1;
}
