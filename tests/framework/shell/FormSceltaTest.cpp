// The menu-choice launch on its own: the access reading comes from whoever
// installs it, and without one every choice is open.
#include "framework/shell/FormScelta.h"
#include "framework/shell/KMessages.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what the launch does to a form. accesso starts at -1, a value no case here passes, so a
// 0 proves that InitProtezioni was called.
struct Form : TFormScelta {
  int accesso = -1, shown = 0, fronted = 0;
  void InitProtezioni(int a, int, const QString&, int) override { accesso = a; }
  void Show() override { ++shown; }
  void BringToFront() override { ++fronted; }
};

class FormSceltaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter = std::make_shared<TRecordingMessagePresenter>();
    previous = SetMessagePresenter(presenter);
  }
  void TearDown() override {
    // The installed lambda captures locals of the test by reference and outlives them, so it must
    // be removed before another launch can call it.
    LeggiAccessoScelta() = nullptr;
    SetMessagePresenter(previous);
  }
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::shared_ptr<IMessagePresenter> previous;
};

TEST_F(FormSceltaTest, TheInstalledReadingDecidesAndItsAbsenceOpens) {
  Form form;
  const TFormSceltaClass cls{"TfXzqvProva", [&form] { return &form; }};
  TFormScelta* ref = nullptr;
  EXPECT_TRUE(ApriFormScelta(cls, ref, 0));
  EXPECT_EQ(form.accesso, 0);
  EXPECT_TRUE(presenter->Shown().empty());

  QStringList asked;
  struct Case {
    int tipo;
    bool apre;
  };
  for (const Case c : {Case{3, false}, Case{2, true}}) {
    LeggiAccessoScelta() = [&](const QString& programma, int& tipo, int& visibilita) {
      asked << programma;
      tipo = c.tipo;
      visibilita = 0;
    };
    Form other;
    const TFormSceltaClass altra{"TfXzqvAltra", [&other] { return &other; }};
    // A fresh null reference in each round, so the launch has to create the form and cannot reuse
    // the one from the previous round.
    TFormScelta* r = nullptr;
    EXPECT_EQ(ApriFormScelta(altra, r, 0), c.apre) << c.tipo;
    EXPECT_EQ(other.shown, c.apre ? 1 : 0) << c.tipo;
    if (c.apre) {
      EXPECT_EQ(other.accesso, c.tipo);
    }
  }
  // The reading is asked for the class name without its "Tf": "TfXzqvAltra" becomes "XzqvAltra".
  // It is asked once per launch, refused or not.
  EXPECT_EQ(asked, (QStringList{"XzqvAltra", "XzqvAltra"}));
  // Only the refusal with tipo 3 speaks; the launch with tipo 2 opens without a message.
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().front().text.toStdString(), "Accesso non consentito al programma!");
}

}  // namespace
