// A child process for the counter tests.
//
//   draw <wait ms> <count> <kind> <Name=Value>...
//     connects to a company database (kind "SQLite" or "PostgreSQL", the
//     connection's parameters), prints "PRONTO", waits for one line on stdin,
//     then draws <count> numbers of "Documenti", one per output line. An error
//     goes to stderr and ends the process with exit code 1.
//   hold <counters file> [release after ms]
//     reads the counters inside a write transaction, so that the file stays
//     locked for other writers, prints "LETTO" and keeps the read until stdin closes (or
//     until the given time passed, then prints "RILASCIATO").
#include "framework/data/XDatabase.h"
#include "framework/data/XReservations.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <string>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  return 1;
}

std::string readLine() {
  std::string line;
  for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar()) line += static_cast<char>(ch);
  return line;
}

int draw(const QStringList& args) {
  if (args.size() < 4) return fail("draw <wait ms> <count> <kind> <Name=Value>...");
  SetSqliteCounterLockWait(args[0].toInt());
  const int count = args[1].toInt();
  TXDatabase db;
  db.SetTipoDataBase(args[2] == "PostgreSQL" ? tdbPostgreSQL : tdbSQLite);
  db.SetParams(args.mid(3));
  try {
    db.Open();
    std::printf("PRONTO\n");
    std::fflush(stdout);
    readLine();
    // Each number leaves at once: a test may kill the process at any draw.
    for (int i = 0; i < count; ++i) {
      std::printf("%d\n", db.GetContatore("Documenti"));
      std::fflush(stdout);
    }
  } catch (const XException& e) {
    std::fflush(stdout);
    return fail(e.Message());
  }
  return 0;
}

int hold(const QStringList& args) {
  if (args.isEmpty()) return fail("hold <counters file> [release after ms]");
  QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "hold");
  c.setDatabaseName(args[0]);
  if (!c.open()) return fail(c.lastError().text());
  QSqlQuery q(c);
  if (!q.exec("BEGIN IMMEDIATE") || !q.exec("SELECT COUNT(*) FROM Contatori") || !q.next())
    return fail(q.lastError().text());
  q.finish();
  std::printf("LETTO\n");
  std::fflush(stdout);
  if (args.size() > 1) {
    QThread::msleep(args[1].toULong());
    q.exec("COMMIT");
    std::printf("RILASCIATO\n");
    std::fflush(stdout);
  }
  while (std::getchar() != EOF) {
  }
  q.exec("COMMIT");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return fail("draw | hold");
  const QString mode = args.takeFirst();
  if (mode == "draw") return draw(args);
  if (mode == "hold") return hold(args);
  return fail("draw | hold");
}
