// TavoAgentiServerReplica <company> [kind] [customFolder]: one realignment of
// every device of the company, without a user. Exit code 0 on success, 1 on
// a start-up failure or a run that ended with an error, 2 without arguments.
#include "erp/base/ProgramStop.h"
#include "framework/data/XErrors.h"
#include "framework/shell/IconaProgramma.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/TraduzioneQt.h"
#include "framework/shell/XDataWarnings.h"
#include "framework/shell/XFolders.h"
#include "replica/MainFormReplica.h"
#include "replica/ReplicaSettings.h"

#include <QApplication>
#include <cstdio>
#include <sys/stat.h>

namespace {

int Fail(const QString& text, int code) {
  std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stderr);
  if (code == 1) ScriviLogApplicazione(text);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // What the program creates (work database, log) is its user's alone.
  ::umask(077);
  // Qt and the work files take the user's private runtime folder.
  try {
    ImpostaCartellaRuntime();
  } catch (const XException& e) {
    return Fail(e.Message(), 1);
  }
  // No screen: run headless rather than fail to open one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallaTraduzioneQt(app);
  ImpostaIconaProgramma();
  // The application's title. Not the display name: the windowing system would
  // append that to the caption once more.
  QApplication::setApplicationName(kReplicaTitolo);
  QApplication::setQuitOnLastWindowClosed(false);

  SetMessagePresenter(std::make_shared<TReplicaMessagePresenter>());
  InstallaAvvisiDatiSuMessaggi();
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
  RegistraClassiReplica();

  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  const bool headless = ReplicaSenzaDisplay();
  TFMainFormReplica form;
  form.SetEcoProgressi(headless);
  try {
    form.FormCreate(arguments);
  } catch (const EReplicaSintassi& e) {
    return Fail(e.Message(), 2);
  } catch (const XException& e) {
    return Fail(e.Message(), 1);
  } catch (const std::exception& e) {
    return Fail(QString::fromUtf8(e.what()), 1);
  }
  if (!headless) form.show();
  return app.exec();
}
