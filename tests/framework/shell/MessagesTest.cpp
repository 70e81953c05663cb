/*
 * Exercises how a message's kind, button set and default index become a request, and how the
 * presenter's answer comes back to the caller. The fixture installs a recording presenter, so no
 * window appears and the answers can be queued in advance. The later cases install the widget
 * presenter instead and drive a real modal box. Because that call blocks, they schedule the button
 * press first and then ask the question. The presenter and the collection buffer are shared by the
 * whole process, so each case has to leave them as it found them.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <QPushButton>
#include <gtest/gtest.h>

#include "framework/shell/KMessages.h"
#include "framework/shell/KMessagesWidgets.h"

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  // Declared before `installed`, which is built from it: members are initialised in the order they
  // are declared.
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed{presenter};
  // The buffer is process-wide: start every case from an empty one.
  void SetUp() override {
    // Starting empties the text and ending keeps it, so the pair leaves an empty buffer with
    // collecting switched off.
    AvviaAccumuloMessaggi();
    FineAccumuloMessaggi();
  }
  // A case that stops halfway must not leave collecting on, or the next one would see its plain
  // notices swallowed.
  void TearDown() override { FineAccumuloMessaggi(); }
};

TEST(MessageRules, KindGivesTitleAndIcon) {
  // Set before the table is built: the custom kind takes the application's display name as title,
  // and Qt falls back to the application name when no display name is set.
  QCoreApplication::setApplicationName("Tavo Agenti Server");
  struct Case {
    int kind;
    QString title;
    TMessageIcon icon;
  } cases[] = {
      {mtWarning, "Attenzione", TMessageIcon::Exclamation},
      {mtError, "Attenzione", TMessageIcon::Exclamation},
      {mtInformation, "Informazione", TMessageIcon::Information},
      {mtConfirmation, "Conferma", TMessageIcon::Question},
      {mtCustom, QGuiApplication::applicationDisplayName(), TMessageIcon::None},
      {5, "", TMessageIcon::None},
  };
  for (const Case& c : cases) {
    const TMessageRequest r = ComponiMessaggio("x", c.kind, {mbOK}, 0);
    EXPECT_EQ(r.title, c.title) << c.kind;
    EXPECT_EQ(r.icon, c.icon) << c.kind;
  }
  EXPECT_EQ(ComponiMessaggio("x", mtCustom, {mbOK}, 0).title, "Tavo Agenti Server");
}

// The set must match a known combination exactly. Whatever does not, such as Yes alone, OK with
// Help or the empty set, becomes a single OK button.
TEST(MessageRules, ButtonSetGivesButtons) {
  struct Case {
    TMsgDlgButtons set;
    TButtonLayout layout;
    std::vector<quint16> answers;
  } cases[] = {
      {{mbYes, mbNo, mbCancel}, TButtonLayout::YesNoCancel, {mrYes, mrNo, mrCancel}},
      {{mbYes, mbNo}, TButtonLayout::YesNo, {mrYes, mrNo}},
      {{mbAbort, mbRetry, mbIgnore}, TButtonLayout::AbortRetryIgnore, {mrAbort, mrRetry, mrIgnore}},
      {{mbRetry, mbCancel}, TButtonLayout::RetryCancel, {mrRetry, mrCancel}},
      {{mbOK, mbCancel}, TButtonLayout::OKCancel, {mrOk, mrCancel}},
      {{mbOK}, TButtonLayout::OK, {mrOk}},
      {{mbYes}, TButtonLayout::OK, {mrOk}},
      {{mbOK, mbHelp}, TButtonLayout::OK, {mrOk}},
      {{}, TButtonLayout::OK, {mrOk}},
  };
  for (const Case& c : cases) {
    const TMessageRequest r = ComponiMessaggio("x", mtWarning, c.set, 0);
    EXPECT_EQ(r.layout, c.layout) << c.set.Bits();
    EXPECT_EQ(r.Answers(), c.answers) << c.set.Bits();
  }
  // Style value: icon + buttons + default button.
  EXPECT_EQ(ComponiMessaggio("x", mtConfirmation, {mbYes, mbNo}, 1).Style(), 0x20 + 4 + 0x100);
}

// Index 3 is kept as position 3 although the box has three buttons, and the answer is then the
// first button. Indexes 7 and -1 are already brought back to position 0 in the request.
TEST_F(MessagesTest, DefaultIndexChoosesTheDefaultButton) {
  struct Case {
    int index;
    int position;
    quint16 answer;  // on Yes/No/Cancel
  } cases[] = {{0, 0, mrYes}, {1, 1, mrNo}, {2, 2, mrCancel}, {3, 3, mrYes}, {7, 0, mrYes}, {-1, 0, mrYes}};
  for (const Case& c : cases) {
    EXPECT_EQ(ComponiMessaggio("x", mtConfirmation, {mbYes, mbNo, mbCancel}, c.index).defaultPosition, c.position)
        << c.index;
    // Nothing is queued, so the recording presenter answers with the default button.
    EXPECT_EQ(MostraMessaggio("x", mtConfirmation, {mbYes, mbNo, mbCancel}, c.index), c.answer) << c.index;
  }
  // No is the default of the usual question.
  EXPECT_EQ(MostraMessaggio("Continuare?", mtConfirmation, {mbYes, mbNo}, 1), mrNo);
}

TEST_F(MessagesTest, AnswerOfThePresenterIsMapped) {
  // Answers 1 to 7 come back unchanged, even those that the lone OK button could not give: the
  // mapping does not look at the button set.
  for (int raw : {1, 2, 3, 4, 5, 6, 7}) {
    presenter->QueueAnswer(quint16(raw));
    EXPECT_EQ(MostraMessaggio("x", mtWarning, {mbOK}, 0), raw);
  }
  // Values outside 1 to 7 turn into mrNone.
  for (int raw : {0, 8, 200}) {
    presenter->QueueAnswer(quint16(raw));
    EXPECT_EQ(MostraMessaggio("x", mtWarning, {mbOK}, 0), mrNone) << raw;
  }
  // Seven valid and three invalid answers make ten messages. The assertion stops the case before
  // an empty list is indexed.
  ASSERT_EQ(presenter->Shown().size(), 10u);
  EXPECT_EQ(presenter->Shown()[0].text, "x");
}

TEST_F(MessagesTest, CollectingGathersOnlyPlainNotices) {
  EXPECT_EQ(LeggiMessaggiAccumulati(), "") << "nothing collected";
  AvviaAccumuloMessaggi();
  // A collected notice answers mrOk at once and never reaches the presenter.
  EXPECT_EQ(MostraMessaggio("a", mtWarning, {mbOK}, 0), mrOk);
  // The default of the question below is No, so getting Yes back proves that the presenter was
  // really asked.
  presenter->QueueAnswer(mrYes);
  EXPECT_EQ(MostraMessaggio("Procedere?", mtConfirmation, {mbYes, mbNo}, 1), mrYes) << "questions are still asked";
  EXPECT_EQ(MostraMessaggio("c", mtWarning, {mbOK, mbCancel}, 0), mrOk) << "OK/Cancel is shown";
  EXPECT_EQ(MostraMessaggio("b", mtInformation, {mbOK}, 0), mrOk);

  ASSERT_EQ(presenter->Shown().size(), 2u);
  EXPECT_EQ(presenter->Shown()[0].text, "Procedere?");
  EXPECT_EQ(presenter->Shown()[1].text, "c");
  // The collected texts are joined by a line break in the order they came, without the two
  // messages that were shown.
  EXPECT_EQ(LeggiMessaggiAccumulati(), "a\nb");
  EXPECT_EQ(LeggiMessaggiAccumulati(), "a\nb") << "reading does not empty";

  FineAccumuloMessaggi();
  EXPECT_EQ(LeggiMessaggiAccumulati(), "a\nb") << "ending keeps the text";
  // Collecting has ended, so the same kind of notice goes to the presenter again and makes the
  // third one shown.
  MostraMessaggio("shown", mtWarning, {mbOK}, 0);
  EXPECT_EQ(presenter->Shown().size(), 3u);

  AvviaAccumuloMessaggi();
  EXPECT_EQ(LeggiMessaggiAccumulati(), "") << "restart empties";
}

// Unwinding destroys `collect` before the handler runs. That ends the collecting but keeps the
// text, so the caller can still report what was gathered before the failure.
TEST_F(MessagesTest, ScopedCollectionEndsWhenWorkRaises) {
  try {
    ScopedMessageCollection collect;
    MostraMessaggio("prima", mtWarning, {mbOK}, 0);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(AccumuloMessaggiAttivo());
  EXPECT_EQ(LeggiMessaggiAccumulati(), "prima");
}

TEST_F(MessagesTest, KeyConfirmationGoesToThePresenter) {
  // The lower-case key is stored as a capital, and a blank asks for a letter to be drawn.
  ConfermaConTasto("Controllare la merce", mtWarning, QChar('x'));
  ConfermaConTasto("Lettera a caso", mtWarning, QChar(' '));
  ASSERT_EQ(presenter->KeyConfirmations().size(), 2u);
  EXPECT_EQ(presenter->KeyConfirmations()[0].key, QChar('X'));
  EXPECT_EQ(presenter->KeyConfirmations()[0].Prompt(), "Per proseguire premere X.   ");
  const QChar drawn = presenter->KeyConfirmations()[1].key;
  // The drawn letter changes from run to run, so only its range is checked; Z is outside it.
  EXPECT_TRUE(drawn >= QChar('A') && drawn <= QChar('Y')) << int(drawn.unicode());
}

TEST(KeyConfirmationDialog, OnlyItsKeyClosesIt) {
  TKeyConfirmation notice{"Controllare la merce", mtWarning, QChar('X')};
  TKeyConfirmationDialog dialog(notice);
  // Shown without exec(), so the test keeps control and can send the keys itself.
  dialog.show();
  // Return and Escape would normally end a QDialog, and Y is a letter but not the requested one.
  // None of them may close it.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Y), int(Qt::Key_Space)}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the visibility can be checked straight
    // away.
    QApplication::sendEvent(&dialog, &press);
    EXPECT_TRUE(dialog.isVisible()) << key;
  }
  dialog.close();
  EXPECT_TRUE(dialog.isVisible()) << "no way out through the window frame";

  // Shift does not matter: the capital X is accepted as well.
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_X, Qt::ShiftModifier, "X");
  QApplication::sendEvent(&dialog, &shifted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.findChild<QLabel*>("prompt")->text(), "Per proseguire premere X.   ");
}

}  // namespace

namespace {

// The message box once it is up, or null.
QMessageBox* ShownBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Runs `step` on the box once it is up. A box that never comes, or that the
// step leaves open, is closed after a while with a failure: the test fails
// instead of waiting for ever in the modal loop.
void WhenShown(std::function<void(QMessageBox&)> step) {
  // Shared because WhenShown returns before the first poll runs, while the polls still need the
  // start time.
  auto deadline = std::make_shared<QElapsedTimer>();
  deadline->start();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [step, deadline, poll] {
    if (QMessageBox* box = ShownBox()) {
      step(*box);
      // The box is the timer's context object, so the check is dropped if the box is destroyed
      // within the 200 ms.
      QTimer::singleShot(200, box, [box] {
        if (box->isVisible()) {
          ADD_FAILURE() << "the message box stayed open";
          box->done(0);
        }
      });
      return;
    }
    if (deadline->elapsed() > 5000) return (void)(ADD_FAILURE() << "no message box came up");
    QTimer::singleShot(10, *poll);
  };
  // Fires only when an event loop runs, which is inside the modal call that the test makes next.
  // WhenShown must therefore be called before the message is shown.
  QTimer::singleShot(0, *poll);
}

// Presses a button of the message box once it is up, by its caption ("" for
// the default button).
void PressWhenShown(const QString& caption, TMessageRequest* seenDefault = nullptr) {
  WhenShown([caption, seenDefault](QMessageBox& box) {
    // Read before the click ends the box. The request serves only as a place for the caption, and
    // it must outlive the modal call.
    if (seenDefault) seenDefault->text = box.defaultButton()->text();
    for (QAbstractButton* b : box.buttons())
      if (caption.isEmpty() ? b == box.defaultButton() : b->text() == caption) return b->click();
    ADD_FAILURE() << "no button " << caption.toStdString();
  });
}

// Presses Escape and closes the window; then, when the box is still up,
// clicks `fallback`.
void EscapeWhenShown(const QString& fallback, bool* stayedOpen) {
  WhenShown([fallback, stayedOpen](QMessageBox& box) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
    // Closing is tried only if Escape left the box open, so both ways out are tested on a box that
    // refuses them.
    if (box.isVisible()) box.close();
    *stayedOpen = box.isVisible();
    if (!box.isVisible()) return;
    // A box that refused both is ended by a real button, otherwise the modal call would not
    // return.
    for (QAbstractButton* b : box.buttons())
      if (b->text() == fallback) return b->click();
  });
}

TEST(WidgetPresenter, ShowsTheBoxAndAnswersTheButtonPressed) {
  ScopedMessagePresenter installed(std::make_shared<TWidgetMessagePresenter>());
  PressWhenShown("No");
  EXPECT_EQ(MostraMessaggio("Salvare?", mtConfirmation, {mbYes, mbNo, mbCancel}, 0), mrNo);
  TMessageRequest seen;
  PressWhenShown("", &seen);
  EXPECT_EQ(MostraMessaggio("Salvare?", mtConfirmation, {mbYes, mbNo, mbCancel}, 2), mrCancel);
  // Default index 2 is the third button, Cancel, whose caption is "Annulla".
  EXPECT_EQ(seen.text, "Annulla");
  PressWhenShown("Riprova");
  EXPECT_EQ(MostraMessaggio("Errore di rete", mtError, {mbRetry, mbCancel}, 0), mrRetry);
}

TEST(WidgetPresenter, EscapeAnswersOnlyCancelOrALoneOK) {
  ScopedMessagePresenter installed(std::make_shared<TWidgetMessagePresenter>());
  // Yes/No and Abort/Retry/Ignore have no button that Escape could stand for, so they stay open
  // and need a fallback caption. The other sets close by themselves and leave it empty.
  const struct {
    TMsgDlgButtons buttons;
    const char* fallback;
    bool staysOpen;
    quint16 answer;
  } cases[] = {
      {{mbYes, mbNo}, "Sì", true, mrYes},
      {{mbAbort, mbRetry, mbIgnore}, "Ignora", true, mrIgnore},
      {{mbYes, mbNo, mbCancel}, "", false, mrCancel},
      {{mbOK, mbCancel}, "", false, mrCancel},
      {{mbOK}, "", false, mrOk},
  };
  for (const auto& c : cases) {
    bool stayedOpen = false;
    // The caption "Sì" is not plain ASCII, so it is decoded as UTF-8 before it is compared with
    // the button text.
    EscapeWhenShown(QString::fromUtf8(c.fallback), &stayedOpen);
    EXPECT_EQ(MostraMessaggio("Procedere?", mtConfirmation, c.buttons, 0), c.answer) << c.fallback;
    EXPECT_EQ(stayedOpen, c.staysOpen) << c.fallback;
  }
}

}  // namespace
