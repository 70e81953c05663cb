#pragma once
// The mini help: a small frameless pop-up under a control with the control's
// help text, from which "&Aiuto" (or F1) opens the full help of the current
// topic. "&Chiudi" and Esc close it.

#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

// The label's text: "|" a line break, "#" a tab, "%SF1%".."%SF4%" the keys.
QString TestoMiniHelp(const QString& testo);

// What "&Aiuto" and F1 do.
enum class TAiutoMiniHelp { HelpContesto, HelpTopic, Beep };
// The program's help on the context needs a help file, which it has only where
// `fileHelp` is true; otherwise the current topic's help when there is one.
TAiutoMiniHelp AzioneAiutoMiniHelp(int helpContext, bool fileHelp, bool helpDisponibile, const QString& topic);
bool AiutoAbilitatoMiniHelp(int helpContext, bool fileHelp, bool helpDisponibile, const QString& topic);

// The window's place kept on the screen: an edge past the screen's moves back
// by the window's size and 20 pixels.
QRect PosizioneMiniHelp(const QRect& finestra, const QRect& schermo);

class TFKMiniHelp : public QDialog {
  Q_OBJECT
 public:
  TFKMiniHelp(QWidget* owner, const QString& testo, int helpContext);

  QLabel* lblHelp;
  QPushButton* btnChiudi;
  QPushButton* btnAiuto;
  int HelpContext() const { return helpContext_; }
  // "&Aiuto" and F1.
  void Aiuto();

 private:
  int helpContext_ = 0;
};

// Shows the mini help of a control modally; closed with "&Aiuto" it opens the
// help of HelpTopicAttivo.
void MostraMiniHelp(QWidget* controllo, const QString& testo, int helpContext);

// The modal run of the pop-up (tests drive it instead).
std::function<int(QDialog*)>& EseguiMiniHelp();

// Hands the help to its callers in the lower layers: the field controls' help
// key shows the mini help, F1 in the main menu form opens its topic. Safe to
// call more than once.
void InstallaChiamateHelp();
