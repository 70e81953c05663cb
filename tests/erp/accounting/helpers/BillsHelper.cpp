// A child process for the bill tests: one session generating bills.
//
//   <kind> <dictionary> <work database file> <Name=Value>...
//     connects to the company database (kind "SQLite" or "PostgreSQL", the
//     connection's parameters), prepares the customer instalments of 2031
//     not yet on a bill into its own work table, prints "PRONTO" and waits
//     for a line on stdin; then generates the bills of 1 February 2031 and
//     prints "GENERATI" or "NESSUNO", then each message shown as "AVVISO
//     <text>". An error goes to stderr and ends with exit code 1.
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QSqlDriver>
#include <QThread>
#include <cstdio>
#include <memory>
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

int busyHandler(void* deadline, int) {
  if (static_cast<QDeadlineTimer*>(deadline)->hasExpired()) return 0;
  QThread::msleep(2);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 4) return fail("<kind> <dictionary> <work database> <Name=Value>...");
  const bool sqlite = args[0] == "SQLite";
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  SetMessagePresenter(recorder);
  TDatiUtenteCorrente user;
  user.IdUtente = 0;
  user.CodiceDitta = QStringLiteral("DEMO");
  user.Data = QDate(2026, 6, 15);
  SetUtenteCorrenteProvider([user] { return user; });
  TXDatabase db;
  db.SetTipoDataBase(sqlite ? tdbSQLite : tdbPostgreSQL);
  db.SetParams(args.mid(3));
  db.SetPathDizionario(args[1]);
  db.SetCodiceDitta(QStringLiteral("DEMO"));
  QDeadlineTimer deadline(30000);
  try {
    db.Open();
    if (sqlite) {
      const QVariant h = db.Connection().driver()->handle();
      sqlite3_busy_handler(*static_cast<sqlite3* const*>(h.data()), busyHandler, &deadline);
    }
    TDMIBase base(nullptr, &db);
    DMIBase = &base;
    base.InitDatiDitta(true);
    std::unique_ptr<TDMIBbas> bbas(CreaDMIBbas(nullptr));
    bbas->SetDatabase(&db);
    std::unique_ptr<TDMIBCge> cge(CreaDMIBCge(nullptr));
    cge->SetDatabase(&db);
    std::unique_ptr<TDMIBPCF> pcf(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(&db);
    TXDatabase locale;
    locale.SetTipoDataBase(tdbLocale);
    locale.SetParams({QStringLiteral("DataBase=") + args[2]});
    locale.SetDatabaseName(QStringLiteral("LocaleEffetti"));
    locale.SetPathDizionario(args[1]);
    locale.Open();
    TXTable lavoro;
    lavoro.SetTableName(QStringLiteral("t_GenEffetti"));
    lavoro.SetDatabase(&locale);
    const DayNumber data = dayNumberFromDate(QDate(2031, 2, 1));
    if (!pcf->PreparaTempGenEff(QString(),
                                QStringLiteral("S.TipoScadenza = 1 AND S.Esercizio = 2031 AND S.FlEffetto = 0"),
                                &lavoro, 0, data))
      return fail(QStringLiteral("preparazione non riuscita"));
    say("PRONTO");
    readLine();
    deadline.setRemainingTime(30000);
    const bool generati = pcf->GeneraEffetti(data, 0);
    say(generati ? "GENERATI" : "NESSUNO");
    for (const auto& r : recorder->Shown()) say("AVVISO " + r.text.toUtf8().replace('\n', " | "));
    pcf.reset();
    cge.reset();
    bbas.reset();
    DMIBase = nullptr;
  } catch (const XException& e) {
    return fail(e.Message());
  }
  return 0;
}
