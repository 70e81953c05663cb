// A child process for the totals tests: one session computing the totals of
// one stored customer order in a transaction of its own, as an office user
// does. Before the commit it prints "PAUSA" and waits for a line on standard
// input: "avanti" commits, anything else rolls back. Then "FINE 1", or
// "FINE 0" and the reason.
//   totals_helper <kind> <KOrdiniCliT> <Name=Value>...
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

// Exit code 2 means wrong usage. After that check the result is 0 even when the calculation fails,
// so the parent has to judge by the FINE line.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "uso: totals_helper <tipo> <KOrdiniCliT> <Nome=Valore>...\n");
    return 2;
  }
  // Messages are collected instead of displayed and are printed as MSG lines just before the FINE
  // line.
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed(presenter);
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
  TXDatabase ditta;
  ditta.SetTipoDataBase(static_cast<TTipoDataBase>(args.at(1).toInt()));
  ditta.SetParams(args.mid(3));
  ditta.SetCodiceDitta(QStringLiteral("DEMO"));
  ditta.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  const int k = args.at(2).toInt();
  QString errore;
  try {
    ditta.Open();
    // A fixed user date keeps the totals independent of the day the test runs.
    SetUtenteCorrenteProvider([] {
      TDatiUtenteCorrente u;
      u.CodiceDitta = QStringLiteral("DEMO");
      u.Data = QDate(2026, 6, 15);
      return u;
    });
    TDMIBase base(nullptr, &ditta);
    DMIBase = &base;
    base.InitDatiDitta(true);
    std::unique_ptr<TDMIBbas> bbas(CreaDMIBbas(nullptr));
    bbas->SetDatabase(&ditta);
    // The calculation module shares this connection, so its work falls inside the transaction
    // started below.
    GetDMICalcoloTotaliDocs()->SetDatabase(&ditta);
    TXSQLDataSet testa;
    testa.SetSQLConnection(&ditta);
    testa.SetCommandText(QStringLiteral("SELECT * FROM OrdiniCliTeste WHERE KOrdiniCliT = %1").arg(k));
    TXSQLDataSet righe;
    righe.SetSQLConnection(&ditta);
    righe.SetCommandText(
        QStringLiteral("SELECT * FROM OrdiniCliRighe WHERE KOrdiniCliT = %1 ORDER BY NumOrdine").arg(k));
    TXClientTable totali;
    totali.SetDBConnection(&ditta);
    totali.SetXTableName(QStringLiteral("OrdiniCliTot"));
    totali.SetXWhereVuoto(QStringLiteral("KOrdiniCliT = -1"));
    // The transaction opens before the header is read, so reading, calculating and writing belong
    // together and stay uncommitted during the pause.
    ditta.StartWriteTransaction();
    testa.Open();
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = tipodoc::kOrdineCliente;
    p.DST = &testa;
    p.DSR = &righe;
    p.DSTotali = &totali;
    if (!CalcolaTotaliDocs(p, false)) throw XException(QStringLiteral("calcolo dei totali non riuscito"));
    std::printf("PAUSA\n");
    // Output to a pipe is buffered. Without the flush the parent would wait for "PAUSA" while this
    // process waits for its answer.
    std::fflush(stdout);
    std::string line;
    // End of input counts as a refusal, so a parent that closes the pipe does not cause a commit.
    // Trimming accepts a line ending in a carriage return.
    if (!std::getline(std::cin, line) || QString::fromStdString(line).trimmed() != QLatin1String("avanti"))
      throw XException(QStringLiteral("annullato"));
    ditta.Commit();
    // The module points to the local database, so it is released while that object still exists,
    // and the global pointer is cleared before base goes out of scope.
    LiberaDMICalcoloTotaliDocs();
    DMIBase = nullptr;
  } catch (const std::exception& e) {
    // An XException carries its text as a QString, taken directly; other exceptions are read as
    // UTF-8.
    const auto* x = dynamic_cast<const XException*>(&e);
    errore = x ? x->Message() : QString::fromUtf8(e.what());
  }
  for (const auto& r : presenter->Shown()) std::printf("MSG %s\n", qPrintable(r.text));
  if (errore.isEmpty())
    std::printf("FINE 1\n");
  else
    std::printf("FINE 0 %s\n", qPrintable(errore));
  std::fflush(stdout);
  return 0;
}
