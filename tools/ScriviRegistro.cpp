// Writes one value of the registry store, as an installer would:
//   tavo-registro [--utente] <key path> <name> <value>
// The machine's store (default) follows TAVO_SYSTEM_REGISTRY_DIR when set.
// A "Password" value is stored scrambled.
#include "framework/shell/XPassword.h"
#include "framework/shell/XRegistryStore.h"
#include "replica/ReplicaSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Takes exactly three arguments, key, name and value, and writes one value in one call. An empty
// value is possible, but it must be passed as an empty argument, because a missing one fails the
// count below.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tavo-registro"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Scrive un valore del registro."));
  parser.addHelpOption();
  const QCommandLineOption user(QStringLiteral("utente"), QStringLiteral("Registro dell'utente invece che della macchina."));
  parser.addOption(user);
  parser.addPositionalArgument(QStringLiteral("chiave"), QStringLiteral("Percorso della chiave."));
  parser.addPositionalArgument(QStringLiteral("nome"), QStringLiteral("Nome del valore."));
  parser.addPositionalArgument(QStringLiteral("valore"), QStringLiteral("Il valore."));
  parser.process(app);
  const QStringList args = parser.positionalArguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "%s\n", "Indicare chiave, nome e valore.");
    return 1;
  }
  // Must run before the write, since it settles which folder the machine's store is in.
  ApplicaCartellaRegistroMacchina();
  // The name is compared without regard to case, so "PASSWORD" is scrambled too. It must be the
  // whole name: "Password2" is stored as given.
  const QString value =
      args[1].compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ? XCriptaPassword(args[2]) : args[2];
  const TRegistryRoot root = parser.isSet(user) ? TRegistryRoot::CurrentUser : TRegistryRoot::LocalMachine;
  // args[0] is the key path and args[1] the value's name; a refused write is reported and gives
  // exit code 1.
  if (!WriteRegistryString(root, args[0], args[1], value)) {
    std::fprintf(stderr, "%s\n", "Impossibile scrivere nel registro.");
    return 1;
  }
  return 0;
}
