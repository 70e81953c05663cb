// Another copy of "the program" for the work-database tests: creates the
// connections module on a shared work folder, writes one row into its work
// database, prints the work file and holds it until stdin closes or it is
// killed. Arguments: work folder, program folder (with DBTemp.Empty), program
// name.
#include <QCoreApplication>
#include <cstdio>

#include "framework/data/XErrors.h"
#include "framework/shell/ConnectionsModule.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  XConnectionInputs& in = DatiConnessioni();
  in.cartellaTempDB = QString::fromLocal8Bit(argv[1]);
  in.cartellaProgramma = QString::fromLocal8Bit(argv[2]);
  in.nomeProgramma = QString::fromLocal8Bit(argv[3]);
  in.argomenti = {QStringLiteral("/TS=0")};
  try {
    TDMIDataBases module;
    module.KDBTemp.Open();
    module.KDBTemp.ExecSQL(QStringLiteral("CREATE TABLE Lavoro ( Id INTEGER )"));
    module.KDBTemp.ExecSQL(QStringLiteral("INSERT INTO Lavoro ( Id ) VALUES ( 42 )"));
    std::printf("%s\n", module.FileDBTemp().toLocal8Bit().constData());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  } catch (const XException& e) {
    std::printf("-%s\n", e.what());
    return 1;
  }
  return 0;
}
