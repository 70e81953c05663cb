#pragma once
// "Associazione stampe / stampanti": the printer and the print options of each
// of the application's prints, kept as the "K..." values of the machine
// settings' key base + "Stampanti" (printer;preview;copies;hidden copies
// [;paper format;emulation]). The dialog only edits values that exist; the
// others are written back as they were.

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

// Character (dot-matrix) printing: shows the paper format and the emulation.
// Off when the module starts; the agents server program turns it on.
bool& StampaCarattereAttiva();

// The printers the system lists (QPrinterInfo); tests give their own.
std::function<QStringList()>& StampantiSistema();

class TFGesStampanti : public QDialog {
  Q_OBJECT
 public:
  // Raises "Dati INI inesistente: impossibile utilizzare la funzione!"
  // without the per-user settings.
  explicit TFGesStampanti(QWidget* owner = nullptr);

  QStringList ListaStpAppl;  // every value of the key as name=value
  bool LeggoIO = false;      // a selection is being shown: the changes are not stored
  QString NomeFileINI;       // the registry base path
  int TipoINI = 1;

  // Shows the selected print's association.
  void lbStpApplClick();
  // Stores the controls into the selected print's value.
  void lbStpSysClick();
  // Writes every value; raises an Italian error and stores nothing when
  // the machine settings may not be written.
  void OKBtnClick();

  QLabel* lblStpAppl;
  QListWidget* lbStpAppl;
  QLabel* lblStpSys;
  QListWidget* lbStpSys;
  QCheckBox* Anteprima;
  QLabel* lblNrCopie;
  QSpinBox* NrCopie;  // with its up-down buttons
  QCheckBox* HideCopie;
  QLabel* lblFormatoCarta;
  QComboBox* cbFormatoCarta;
  QLabel* lblEmulazione;
  QComboBox* cbEmulazione;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  int RigaSelezionata() const;  // index into ListaStpAppl of the selected print, -1 none
};

// Opens the dialog modally over `owner`; a failure comes through the message box.
void MostraGestioneStampanti(QWidget* owner);
// Runs the modal dialog (tests drive it instead).
std::function<int(TFGesStampanti&)>& GesStampantiRunner();
