// A child process for the device reservation tests: connects to a
// concentrator, reserves a device, prints the answer and holds the
// reservation until it is killed.
//   replication_reserve_helper <kind> <device> <Name=Value>...
#include "agents/replication/XzqvAgentiDMReplica.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  TFXzqvAgentiDMReplica::RegistraProcedureSQLite();
  TXDatabase db;
  db.SetTipoDataBase(static_cast<TTipoDataBase>(args.at(1).toInt()));
  db.SetParams(args.mid(3));
  try {
    db.Open();
    const XProcedureResult r = db.CallProcedure(QStringLiteral("spPrenotaDispositivo"), {args.at(2)});
    std::printf("STATO %d\n", r.FirstValue().toInt());
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::printf("ERRORE %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
  for (;;) QThread::sleep(1);
}
