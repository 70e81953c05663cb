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

}  // namespace
