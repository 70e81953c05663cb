/*
 * Shows a small frameless help pop-up just below a control and decides where its Help button
 * leads. MostraMiniHelp builds the dialog, keeps it on the screen, runs it through the replaceable
 * runner of EseguiMiniHelp and reads the result: accepted means that the active help topic must
 * still be opened, rejected that nothing is left to do. Button state and button action come from
 * one decision function, so they follow the same rules. InstallaChiamateHelp must run before the
 * program's help hooks lead here.
 */
#include "framework/help/KMiniHelp.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/XScaleForm.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <optional>

namespace {

constexpr int kLarghezza = 304;
constexpr int kAltezza = 140;
constexpr int kBarra = 33;
constexpr int kMargine = 8;

// The hint colour, read once per run.
QColor ColoreSuggerimento() {
  // Empty only until the first call; a tooltip palette changed later is not picked up.
  static std::optional<QColor> colore;
  if (!colore) colore = QToolTip::palette().color(QPalette::ToolTipBase);
  return *colore;
}

}  // namespace

// The markers are replaced before the function keys are expanded, so a | or # brought in by the
// expansion stays as it is. "Uno|Due" becomes two lines.
QString TestoMiniHelp(const QString& testo) {
  QString t = testo;
  t.replace(u'|', u'\n');
  t.replace(u'#', u'\t');
  return EspandiTastiFunzione(t);
}

// A context number wins over a topic, but only with a help file; a nonzero context without one
// still falls through to the topic.
TAiutoMiniHelp AzioneAiutoMiniHelp(int helpContext, bool fileHelp, bool helpDisponibile, const QString& topic) {
  if (helpContext != 0 && fileHelp) return TAiutoMiniHelp::HelpContesto;
  if (helpDisponibile && !topic.isEmpty()) return TAiutoMiniHelp::HelpTopic;
  return TAiutoMiniHelp::Beep;
}

bool AiutoAbilitatoMiniHelp(int helpContext, bool fileHelp, bool helpDisponibile, const QString& topic) {
  return AzioneAiutoMiniHelp(helpContext, fileHelp, helpDisponibile, topic) != TAiutoMiniHelp::Beep;
}

// Only an overrun on the right or at the bottom moves the window, leaving 20 pixels free. On a
// screen 1920 wide, a window 304 wide at left 1800 would end at 2104, so it goes to 1920 - 304 -
// 20 = 1596.
QRect PosizioneMiniHelp(const QRect& finestra, const QRect& schermo) {
  QRect r = finestra;
  if (r.top() + r.height() > schermo.height()) r.moveTop(schermo.height() - r.height() - 20);
  if (r.left() + r.width() > schermo.width()) r.moveLeft(schermo.width() - r.width() - 20);
  return r;
}

TFKMiniHelp::TFKMiniHelp(QWidget* owner, const QString& testo, int helpContext)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), helpContext_(helpContext) {
  setObjectName(QStringLiteral("FKMiniHelp"));
  QPalette p = palette();
  p.setColor(QPalette::Window, ColoreSuggerimento());
  setPalette(p);
  setAutoFillBackground(true);

  auto* pannello = new QFrame(this);
  pannello->setFrameShape(QFrame::Box);
  lblHelp = new QLabel(TestoMiniHelp(testo), pannello);
  lblHelp->setObjectName(QStringLiteral("lblHelp"));
  lblHelp->setWordWrap(true);
  // Plain text keeps the line breaks and tabs made by TestoMiniHelp and shows a < literally.
  lblHelp->setTextFormat(Qt::PlainText);
  lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* barra = new QWidget(this);
  auto* linea = new QFrame(barra);
  linea->setFrameShape(QFrame::HLine);
  linea->setStyleSheet(QStringLiteral("color: black"));
  btnChiudi = new QPushButton(QStringLiteral("&Chiudi"), barra);
  btnChiudi->setObjectName(QStringLiteral("btnChiudi"));
  btnChiudi->setToolTip(QStringLiteral("Chiude la finestra di aiuto"));
  btnAiuto = new QPushButton(QStringLiteral("&Aiuto"), barra);
  btnAiuto->setObjectName(QStringLiteral("btnAiuto"));
  btnAiuto->setToolTip(QStringLiteral("Apre la guida di windows"));
  btnAiuto->setEnabled(
      AiutoAbilitatoMiniHelp(helpContext, ApplicazioneHaFileHelp(), HelpDisponibile(), HelpTopicAttivo()));

  // Fixed places, as the pop-up is laid out: the label grows the window only
  // when its text needs more than 90 pixels.
  const int larghezzaTesto = kLarghezza - 2 * kMargine - 8;
  lblHelp->setGeometry(4, 4, larghezzaTesto, 90);
  const int altoTesto = lblHelp->heightForWidth(larghezzaTesto);
  int altezza = kAltezza;
  if (altoTesto > 90) {
    lblHelp->resize(larghezzaTesto, altoTesto);
    // For a text 120 high the window becomes 120 + 24 + 33 + 10 = 187, the panel 138 and the label
    // 130, so the text fits with 10 to spare.
    altezza = altoTesto + 2 * (kMargine + 4) + kBarra + 10;
  }
  resize(kLarghezza, altezza);
  pannello->setGeometry(kMargine, kMargine, kLarghezza - 2 * kMargine, altezza - kBarra - 2 * kMargine);
  barra->setGeometry(0, altezza - kBarra, kLarghezza, kBarra);
  linea->setGeometry(0, 0, kLarghezza, 1);
  btnAiuto->setGeometry(kLarghezza - 2 * 80 - 12, 6, 80, 23);
  btnChiudi->setGeometry(kLarghezza - 80 - 6, 6, 80, 23);
  lblHelp->setGeometry(4, 4, larghezzaTesto, pannello->height() - 8);
  ScalaForm(this);

  // F1 works even while the button is disabled, which is how Aiuto can reach its beep.
  auto* f1 = new QAction(QStringLiteral("F1"), this);
  f1->setShortcut(Qt::Key_F1);
  addAction(f1);
  auto* esc = new QAction(QStringLiteral("Esc"), this);
  esc->setShortcut(Qt::Key_Escape);
  addAction(esc);
  connect(f1, &QAction::triggered, this, &TFKMiniHelp::Aiuto);
  connect(btnAiuto, &QPushButton::clicked, this, &TFKMiniHelp::Aiuto);
  connect(esc, &QAction::triggered, this, &QDialog::reject);
  connect(btnChiudi, &QPushButton::clicked, this, &QDialog::reject);
  btnAiuto->setFocus();
}

// Decides again at each call, since the help state may have changed since the button was set.
// Context help is opened here and the dialog then rejected, so that the caller opens nothing more;
// for a topic, accepting leaves the opening to MostraMiniHelp. The beep keeps the dialog open.
void TFKMiniHelp::Aiuto() {
  switch (AzioneAiutoMiniHelp(helpContext_, ApplicazioneHaFileHelp(), HelpDisponibile(), HelpTopicAttivo())) {
    case TAiutoMiniHelp::HelpContesto:
      MostraHelpStandard(helpContext_);
      reject();
      return;
    case TAiutoMiniHelp::HelpTopic: accept(); return;
    case TAiutoMiniHelp::Beep: QApplication::beep(); return;
  }
}

// Returns a reference, so assigning to it replaces the modal exec. A replacement must not delete
// the dialog, because MostraMiniHelp does so afterwards.
std::function<int(QDialog*)>& EseguiMiniHelp() {
  static std::function<int(QDialog*)> esegui = [](QDialog* d) { return d->exec(); };
  return esegui;
}

void MostraMiniHelp(QWidget* controllo, const QString& testo, int helpContext) {
  auto* dlg = new TFKMiniHelp(controllo, testo, helpContext);
  // Without a control the pop-up starts at 0, 0 on the primary screen.
  QRect r(controllo ? controllo->mapToGlobal(QPoint(0, controllo->height())) : QPoint(0, 0), dlg->size());
  QScreen* schermo = controllo && controllo->screen() ? controllo->screen() : QGuiApplication::primaryScreen();
  if (schermo) r = PosizioneMiniHelp(r, schermo->geometry());
  dlg->move(r.topLeft());
  const int esito = EseguiMiniHelp()(dlg);
  // The result is already copied, so the pop-up is gone before the topic opens.
  delete dlg;
  if (esito == QDialog::Accepted) MostraHelp(HelpTopicAttivo(), false);
}

void InstallaChiamateHelp() {
  // With context 0 these pop-ups can lead only to the active topic or to a beep.
  MostraMiniAiuto() = [](QWidget* controllo, const QString& testo) { MostraMiniHelp(controllo, testo, 0); };
  MostraHelpMenu() = [](const QString& topic) { MostraHelp(topic); };
}
