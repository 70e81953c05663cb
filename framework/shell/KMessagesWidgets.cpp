// The presenter that shows messages in windows.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "framework/shell/KMessages.h"
#include "framework/shell/KMessagesWidgets.h"

namespace {

// One answer as the box shows it. The caption points at a string literal, so nothing has to be
// freed.
struct ButtonInfo {
  quint16 answer;
  const char16_t* caption;
  QMessageBox::ButtonRole role;
};

// mrOk has no case of its own: it and a value outside the list both end as an OK button.
ButtonInfo Info(quint16 answer) {
  switch (answer) {
    case mrCancel: return {answer, u"Annulla", QMessageBox::RejectRole};
    case mrAbort: return {answer, u"Interrompi", QMessageBox::RejectRole};
    case mrRetry: return {answer, u"Riprova", QMessageBox::AcceptRole};
    case mrIgnore: return {answer, u"Ignora", QMessageBox::AcceptRole};
    case mrYes: return {answer, u"Sì", QMessageBox::YesRole};
    case mrNo: return {answer, u"No", QMessageBox::NoRole};
    default: return {mrOk, u"OK", QMessageBox::AcceptRole};
  }
}

// The message icons carry Windows style values, which differ from Qt's enumeration, so they are
// mapped by name and not cast; None gives a box without an icon.
QMessageBox::Icon BoxIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Exclamation: return QMessageBox::Warning;
    case TMessageIcon::Information: return QMessageBox::Information;
    case TMessageIcon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

// A box without an escape answer (Yes/No, Abort/Retry/Ignore) cannot be left
// with Escape or the window frame: Qt would otherwise pick No or Abort for
// the user.
class TXMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  // Set by Show once it has found an escape answer. While it is false, both handlers below refuse
  // to close the box without a button.
  bool hasEscape = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!hasEscape && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    // clickedButton() is null until a button has been pressed, so a close that follows a press
    // goes through and one from the window frame is refused.
    if (!hasEscape && !clickedButton()) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

}  // namespace

// The window hints leave a title bar without a close button. The labels are created without a
// parent; the layout installed on the dialog hands them over to it, and they are deleted with it.
TKeyConfirmationDialog::TKeyConfirmationDialog(const TKeyConfirmation& notice, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), key_(notice.key) {
  setWindowTitle(notice.Title());
  auto* text = new QLabel(notice.text);
  text->setWordWrap(true);
  auto* icon = new QLabel;
  const QStyle::StandardPixmap pixmap = notice.kind == mtError          ? QStyle::SP_MessageBoxCritical
                                        : notice.kind == mtInformation  ? QStyle::SP_MessageBoxInformation
                                        : notice.kind == mtConfirmation ? QStyle::SP_MessageBoxQuestion
                                                                        : QStyle::SP_MessageBoxWarning;
  if (notice.kind != mtCustom) icon->setPixmap(style()->standardIcon(pixmap).pixmap(32, 32));
  auto* prompt = new QLabel(notice.Prompt());
  prompt->setObjectName(QStringLiteral("prompt"));
  prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  prompt->setFixedHeight(28);

  auto* body = new QHBoxLayout;
  body->addWidget(icon, 0, Qt::AlignTop);
  body->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(prompt);
}

void TKeyConfirmationDialog::keyPressEvent(QKeyEvent* event) {
  // Every other key, Enter and Escape included, is swallowed.
  if (KeyClosesConfirmation(event->key(), key_)) {
    // Raised before accept(), so that a close event arriving while the dialog closes is let
    // through by closeEvent.
    closing_ = true;
    accept();
  }
  event->accept();
}

void TKeyConfirmationDialog::closeEvent(QCloseEvent* event) {
  if (closing_)
    event->accept();
  else
    event->ignore();
}

int TWidgetMessagePresenter::Show(const TMessageRequest& request) {
  TXMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(request.title);
  box.setText(request.text);
  box.setIcon(BoxIcon(request.icon));
  std::vector<std::pair<QAbstractButton*, quint16>> buttons;
  for (quint16 answer : request.Answers()) {
    const ButtonInfo info = Info(answer);
    // The button pointer is kept beside its answer, because a custom button is recognised after
    // exec() by its address and not by a standard code.
    buttons.emplace_back(box.addButton(QString::fromUtf16(info.caption), info.role), answer);
  }
  const auto answers = request.Answers();
  // The cast turns a negative position into a huge number, so -1 and 5 on a two-button box both
  // fall back to the first button. Answers() must give at least one entry for buttons[def] to
  // exist.
  const std::size_t def = std::size_t(request.defaultPosition) < answers.size() ? request.defaultPosition : 0;
  box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
  // Escape answers Cancel, or OK on a box with OK alone; nothing else.
  for (const auto& [button, answer] : buttons) {
    if (answer == mrCancel || (buttons.size() == 1 && answer == mrOk)) {
      box.setEscapeButton(button);
      box.hasEscape = true;
    }
  }
  box.exec();
  for (const auto& [button, answer] : buttons)
    if (box.clickedButton() == button) return answer;
  return mrNone;
}

void TWidgetMessagePresenter::ShowKeyConfirmation(const TKeyConfirmation& notice) {
  TKeyConfirmationDialog dialog(notice, QApplication::activeWindow());
  dialog.setWindowState(Qt::WindowMaximized);
  dialog.exec();
}
