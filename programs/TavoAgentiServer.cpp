// The agents server program: the interactive office program.
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/views/AvvioProgramma.h"
#include "framework/data/XErrors.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/shell/IconaProgramma.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XApplication.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XDataWarnings.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/TraduzioneQt.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XdlgSelectConfig.h"
#include "replica/TilePanels.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

int main(int argc, char** argv) {
  // What the program creates (databases, logs, settings) is its user's alone.
  ::umask(077);
  // The user's private runtime folder and zoom go to Qt before the application exists.
  try {
    ImpostaCartellaRuntime();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  try {
    ApplicaScalaUtenteAllAvvio(QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  TXApplication app(argc, argv);
  // Qt's standard dialogs speak Italian, as the program does.
  InstallaTraduzioneQt(app);
  ImpostaIconaProgramma();
  // Every message reaches the user through the message box, the data
  // layer's warnings included.
  SetMessagePresenter(std::make_shared<TWidgetMessagePresenter>());
  try {
    InstallaAvvisiDatiSuMessaggi();
    SetConfigChoicePresenter(std::make_shared<TWidgetConfigChoicePresenter>());
    InizializzaModuliProgramma();
    // F9 on the field controls opens the search dialog; the saved searches follow the login.
    InstallaRicerche();
    // The docked tile menu and dashboard of the new look.
    InstallaPannelliTile();
    // On SQLite the procedures the replication configuration names are the connection's, as in the unattended program.
    TXDemoConcentratore::RegistraProcedureSQLite();
    TAvvioTavoAgentiServer avvio;
    return avvio.Esegui();
  } catch (const std::exception& e) {
    // Nothing leaves the program unannounced: the message, then exit code 1.
    const auto* xe = dynamic_cast<const XException*>(&e);
    if (!dynamic_cast<const EAbort*>(&e))
      MostraMessaggio(xe ? xe->Message() : QString::fromUtf8(e.what()), mtError, {mbOK});
    return 1;
  }
}
