// A child process for the engine's numbering test: one session completing
// the head of an invoice through the generation engine.
//
//   <kind> <dictionary folder> <Name=Value>...
//     connects to the DEMO company (kind "SQLite" or "PostgreSQL"), makes
//     the business modules and the engine, opens a transaction, prints
//     "PRONTO" and waits for a line; then completes the head of an invoice
//     of C0001 on causal FTV dated 02/03/2026, prints "NUMERO <n>", waits
//     for another line and commits ("CONFERMATO"). On SQLite it prints
//     "ATTESA" the first time it has to wait for the write lock. A failure
//     goes to stderr and ends with exit code 1.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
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
  if (args.size() < 3) return fail("<kind> <dictionary> <Name=Value>...");
  const bool sqlite = args[0] == "SQLite";
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  SetMessagePresenter(recorder);
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
  SetUtenteCorrenteProvider([] {
    TDatiUtenteCorrente u;
    u.CodiceDitta = QStringLiteral("DEMO");
    u.Data = QDate(2026, 6, 15);
    return u;
  });
  TXDatabase db;
  db.SetTipoDataBase(sqlite ? tdbSQLite : tdbPostgreSQL);
  db.SetParams(args.mid(2));
  db.SetPathDizionario(args[1]);
  db.SetCodiceDitta(QStringLiteral("DEMO"));
  QDeadlineTimer deadline(20000);
  auto shown = [&] {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts.join(" | ");
  };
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
    std::unique_ptr<TDMISBas> sbas(CreaDMISBas(nullptr));
    sbas->SetDatabase(&db);
    std::unique_ptr<TDMISVen> sven(CreaDMISVen(nullptr));
    sven->SetDatabase(&db);
    std::unique_ptr<TDMISOrc> sorc(CreaDMISOrc(nullptr));
    sorc->SetDatabase(&db);
    std::unique_ptr<TDMISOfc> sofc(CreaDMISOfc(nullptr));
    sofc->SetDatabase(&db);
    std::unique_ptr<TDMIBMag> bmag(CreaDMIBMag(nullptr));
    bmag->SetDatabase(&db);
    std::unique_ptr<TDMIBPra> bpra(CreaDMIBPra(nullptr));
    bpra->SetDatabase(&db);
    TFXzqvAgentiDMGeneraDocumenti engine(nullptr, &db);
    engine.InitVariabiliCFG();
    db.StartTransaction();
    say("PRONTO");
    readLine();
    deadline.setRemainingTime(20000);
    TXClientTable* h = engine.TRSFattureTC;
    TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(h);
    h->Append();
    h->FieldByName("IdCliente")->SetAsString("C0001");
    h->FieldByName("IdCausale")->SetAsString("FTV");
    h->FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    QString rif;
    if (!engine.CompletaTestaFAT(h, engine.TRSProtIVA, rif, false)) return fail("numerazione non riuscita: " + shown());
    const int numero = h->FieldByName("Numero")->AsInteger();
    h->Post();
    say("NUMERO " + QByteArray::number(numero));
    readLine();
    db.Commit();
    say("CONFERMATO");
  } catch (const XException& e) {
    return fail(e.Message() + " " + shown());
  }
  return 0;
}
