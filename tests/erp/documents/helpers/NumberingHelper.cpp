// A child process for the numbering tests: one session numbering a document.
//
//   <kind> <dictionary folder> <type> <year> <series> <Name=Value>...
//     connects to the company database (kind "SQLite" or "PostgreSQL", the
//     connection's parameters), opens a transaction, prints "PRONTO" and
//     waits for a line on stdin; then takes the next number with
//     GetProtocolloDoc, registers it with SetProtocolloDoc, prints
//     "NUMERO <n>", waits for another line and commits ("CONFERMATO").
//     On SQLite it prints "ATTESA" the first time it has to wait for the
//     write lock. An error goes to stderr and ends with exit code 1.
#include "erp/documents/DMI_SBas.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  return 1;
}

void say(const QByteArray& line) {
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

std::string readLine() {
  std::string line;
  for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar()) line += static_cast<char>(ch);
  return line;
}

// Tells the test once that the lock is taken by someone else, then waits.
int busyHandler(void* deadline, int tries) {
  if (tries == 0) say("ATTESA");
  if (static_cast<QDeadlineTimer*>(deadline)->hasExpired()) return 0;
  QThread::msleep(2);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 6) return fail("<kind> <dictionary> <type> <year> <series> <Name=Value>...");
  const bool sqlite = args[0] == "SQLite";
  const int tipo = args[2].toInt(), anno = args[3].toInt(), serie = args[4].toInt();
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  SetMessagePresenter(recorder);
  TXDatabase db;
  db.SetTipoDataBase(sqlite ? tdbSQLite : tdbPostgreSQL);
  db.SetParams(args.mid(5));
  db.SetPathDizionario(args[1]);
  db.SetCodiceDitta(QStringLiteral("DEMO"));
  QDeadlineTimer deadline(20000);
  try {
    db.Open();
    if (sqlite) {
      const QVariant h = db.Connection().driver()->handle();
      sqlite3_busy_handler(*static_cast<sqlite3* const*>(h.data()), busyHandler, &deadline);
    }
    TDMISBas rules;
    rules.SetDatabase(&db);
    TXClientTable tabella;
    tabella.SetDBConnection(&db);
    tabella.SetXTableName(QStringLiteral("ProtDocumenti"));
    tabella.SetXWhereVuoto(QStringLiteral("Anno = -1"));
    db.StartTransaction();
    say("PRONTO");
    readLine();
    deadline.setRemainingTime(20000);
    const int numero = rules.GetProtocolloDoc(&tabella, tipo, anno, serie);
    if (numero <= 0 || !rules.SetProtocolloDoc(&tabella, tipo, anno, serie, numero, 0,
                                               dayNumberFromDate(QDate::currentDate()), false)) {
      QStringList shown;
      for (const auto& r : recorder->Shown()) shown << r.text;
      return fail(QStringLiteral("numerazione non riuscita (%1): ").arg(numero) + shown.join(" | "));
    }
    say("NUMERO " + QByteArray::number(numero));
    readLine();
    db.Commit();
    say("CONFERMATO");
  } catch (const XException& e) {
    return fail(e.Message());
  }
  return 0;
}
