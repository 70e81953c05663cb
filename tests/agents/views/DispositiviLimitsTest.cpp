// The devices view as a user types into it: the code takes at most its
// dictionary length, a code that is too long set from code or an empty one
// is refused at post with its message and writes nothing.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"

#include <QTest>
#include <QToolButton>

using namespace agentiviews;

namespace {

class DispositiviLimitsTest : public AgentiViewsFixture {
 protected:
  void Type(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (auto* e = qobject_cast<QLineEdit*>(edit)) e->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Click(TXzqvAgentiVistaScheda* v, TNavigateBtn b) {
    v->Navigatore->Pulsante(b)->click();
    QApplication::processEvents();
  }
};

TEST_P(DispositiviLimitsTest, CodeLengthAndRequiredCodeAtPost) {
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v);
  const int before = N("SELECT COUNT(*) FROM FVDispositivi");

  // Typed: the edit takes three characters, the dictionary's length.
  Click(v, nbInsert);
  Type(v->IdDispositivo, "ABCDEFGH");
  EXPECT_EQ(v->IdDispositivo->text(), "ABC");
  EXPECT_EQ(v->IdDispositivo->maxLength(), 3);
  Click(v, nbCancel);

  // Set from code: four characters are refused, not cut.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"ABCD", "Il campo \"Codice dispositivo\" non può superare 3 caratteri!"},
      {"", "Il campo \"Codice dispositivo\" non può contenere un valore nullo!"},
  };
  for (const Case& c : cases) {
    messages.presenter->Clear();
    Click(v, nbInsert);
    TXTable* t = v->DM->tDispositivi();
    t->FieldByName("IdDispositivo")->SetAsString(c.code);
    t->FieldByName("DsDispositivo")->SetAsString("Prova");
    t->FieldByName("PrefissoNuoviClienti")->SetAsString("N09");
    Click(v, nbPost);
    EXPECT_TRUE(Shown().contains(QString::fromUtf8(c.message))) << Shown().join("|").toStdString();
    EXPECT_EQ(t->State(), dsInsert) << c.code;
    Click(v, nbCancel);
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi"), before) << c.code;
  }
}

// A number that is not one, Tab, OK on the message, Esc: the edit is
// cancelled and nothing more is said (the refused text is not written again
// into a record no longer edited).
TEST_P(DispositiviLimitsTest, ABadNumberThenEscSaysNothingMore) {
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v);
  v->show();
  QApplication::processEvents();
  TXTable* t = v->DM->tDispositivi();
  ASSERT_FALSE(t->IsEmpty());
  messages.presenter->Clear();
  Click(v, nbEdit);
  Type(v->FlTipoStampante, "x9");
  ASSERT_EQ(t->State(), dsEdit);
  QTest::keyClick(v->FlTipoStampante, Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_EQ(Shown().size(), 1) << Shown().join("|").toStdString();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(t->State(), dsBrowse);
  EXPECT_EQ(Shown().size(), 1) << Shown().join("|").toStdString();
  EXPECT_EQ(v->FlTipoStampante->text(), t->FieldByName("FlTipoStampante")->Text());
}

TAVO_INSTANTIATE_BACKENDS(DispositiviLimitsTest);

}  // namespace
