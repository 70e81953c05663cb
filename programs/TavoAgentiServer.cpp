// The agents server program: the interactive office program.
#include "agents/views/AvvioProgramma.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XApplication.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XDataWarnings.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XdlgSelectConfig.h"

#include <memory>

int main(int argc, char** argv) {
  ApplicaScalaAllAvvio();
  TXApplication app(argc, argv);
  // Every message reaches the user through the message box, the data
  // layer's warnings included.
  SetMessagePresenter(std::make_shared<TWidgetMessagePresenter>());
  InstallaAvvisiDatiSuMessaggi();
  SetConfigChoicePresenter(std::make_shared<TWidgetConfigChoicePresenter>());
  InizializzaModuliProgramma();
  TAvvioTavoAgentiServer avvio;
  return avvio.Esegui();
}
