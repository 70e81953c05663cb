/*
 * Checks how a function key and its modifiers become a command number, and how %SFn% placeholders
 * in a text become shortcut names.
 */
#include "framework/controls/KTastiFunzione.h"

#include <gtest/gtest.h>

// Modifiers must match exactly, except the keypad flag, which is ignored: F2 gives 1 but Ctrl+F2
// gives 0, meaning no command.
TEST(TastiFunzione, CommandOfAKeyPress) {
  const struct {
    int key;
    Qt::KeyboardModifiers shift;
    int command;
  } cases[] = {
      {Qt::Key_F9, Qt::NoModifier, 8},
      {Qt::Key_F9, Qt::ControlModifier, 9},
      {Qt::Key_F9, Qt::ShiftModifier, 0},
      {Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier, 0},
      {Qt::Key_F1, Qt::NoModifier, 0},
      {Qt::Key_F2, Qt::NoModifier, 1},
      {Qt::Key_F2, Qt::ControlModifier, 0},
      {Qt::Key_F7, Qt::NoModifier, 6},
      {Qt::Key_F10, Qt::NoModifier, 10},
      {Qt::Key_F12, Qt::ControlModifier, 14},
      {Qt::Key_F9, Qt::NoModifier | Qt::KeypadModifier, 8},
      {0, Qt::NoModifier, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TastoComando(c.key, c.shift), c.command) << c.key << " " << c.shift;
}

// Repeated placeholders are all replaced; unknown ones such as %SF7% stay as typed.
TEST(TastiFunzione, PlaceholdersBecomeShortcutTexts) {
  EXPECT_EQ(EspandiTastiFunzione("Salva %SF1% - ancora %SF1%"), "Salva F11 - ancora F11");
  EXPECT_EQ(EspandiTastiFunzione("%SF2% %SF3% %SF4%"), "F12 Ctrl+F11 Ctrl+F12");
  EXPECT_EQ(EspandiTastiFunzione("%SF7% e %SF%"), "%SF7% e %SF%");
  EXPECT_EQ(EspandiTastiFunzione("senza tasti"), "senza tasti");
}
