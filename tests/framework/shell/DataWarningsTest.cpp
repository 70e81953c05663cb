/*
 * Checks that warnings and questions raised by the data layer reach the user through the shell's
 * message box. InstallaAvvisiDatiSuMessaggi puts a new notifier in place and returns the old one,
 * which each test sets back at the end because the notifier is global. A recording presenter
 * stands in for the screen.
 */
#include <gtest/gtest.h>

#include "framework/data/XNotifier.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XDataWarnings.h"

namespace {

TEST(DataWarnings, GoThroughTheMessageBox) {
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed(presenter);
  const auto previous = InstallaAvvisiDatiSuMessaggi();

  DataWarningNotifier().Warning("Impossibile contare i programmi collegati");
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].title, "Attenzione");
  EXPECT_EQ(presenter->Shown()[0].text, "Impossibile contare i programmi collegati");
  EXPECT_EQ(presenter->Shown()[0].layout, TButtonLayout::OK);

  {
    ScopedMessageCollection collect;
    DataWarningNotifier().Warning("raccolto");
    EXPECT_EQ(collect.Text(), "raccolto");
  }
  EXPECT_EQ(presenter->Shown().size(), 1u) << "collected, not shown";
  SetDataWarningNotifier(previous);
}

TEST(DataWarnings, QuestionsAreYesNoConfirmationsWithTheDefaultOnItsButton) {
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter installed(presenter);
  const auto previous = InstallaAvvisiDatiSuMessaggi();
  const QString text = "Si desidera salvare le modifiche apportate al record?";

  // The recording presenter presses the default button.
  EXPECT_TRUE(DataWarningNotifier().Question(text, true));
  EXPECT_FALSE(DataWarningNotifier().Question(text, false));
  // A queued answer goes before the default button: the default is yes here, yet the result is no.
  presenter->QueueAnswer(mrNo);
  EXPECT_FALSE(DataWarningNotifier().Question(text, true));
  {
    ScopedMessageCollection collect;  // questions are never collected
    presenter->QueueAnswer(mrYes);
    EXPECT_TRUE(DataWarningNotifier().Question(text, false));
  }
  SetDataWarningNotifier(previous);

  // Four questions, four boxes: the one asked while messages were being collected was shown as
  // well.
  ASSERT_EQ(presenter->Shown().size(), 4u);
  EXPECT_EQ(presenter->Shown()[0].title, "Conferma");
  EXPECT_EQ(presenter->Shown()[0].text, text);
  EXPECT_EQ(presenter->Shown()[0].layout, TButtonLayout::YesNo);
  EXPECT_EQ(presenter->Shown()[0].defaultPosition, 0);
  // Position 0 is the Yes button and 1 is No, so a default of false moves the preselected button.
  EXPECT_EQ(presenter->Shown()[1].defaultPosition, 1);
}

}  // namespace
