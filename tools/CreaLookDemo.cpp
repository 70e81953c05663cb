// Writes the pictures of the new look's menu and dashboard sets, as the
// programs ship them, into a folder (the "XResources" folder beside them).
//   tavo-crea-look <folder>
#include "framework/data/XErrors.h"
#include "replica/DemoLook.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("Indicare la cartella delle risorse.")));
    return 1;
  }
  try {
    WriteDemoLook(args[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MessaggioDi(e)));
    return 1;
  }
  return 0;
}
