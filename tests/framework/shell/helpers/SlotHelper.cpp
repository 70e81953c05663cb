// A copy of "the program" for the session-slot tests: takes a slot, prints its
// folder ("-" for none) and holds it until stdin closes or it is killed.
// Arguments: lock folder, program name, then the command line to parse.
#include <QStringList>
#include <cstdio>

#include "framework/shell/kNT_TS.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QStringList args;
  for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  TSessionSlots sessionSlots(args, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  const QString folder = sessionSlots.GetCartellaSessione();
  std::printf("%s\n", folder.isEmpty() ? "-" : folder.toLocal8Bit().constData());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
