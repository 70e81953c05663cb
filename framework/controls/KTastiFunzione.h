#pragma once
// The function-key table: fourteen numbered record commands, each a key with
// its modifiers, shared by the main window, the views and the field controls.
// Nobody tests a function key directly: they ask TastoComando which command a
// key press is, and build shortcut texts from the table, so keys, hints and
// menus always agree.
//
//  1 F2        print preview (the main window adds Ctrl print, Shift spool)
//  2 F3        edit          3 F4   new          4 F5   delete
//  5 F6        delete in the keyboard panel
//  6 F7        previous      7 F8   next
//  8 F9        search in the user's default mode; calendar on a date field
//  9 Ctrl+F9   search in the other mode
// 10 F10       save
// 11 F11, 12 F12, 13 Ctrl+F11, 14 Ctrl+F12: free commands, placeholders
//    "%SF1%" to "%SF4%" in hint texts

#include <QKeySequence>
#include <QString>
#include <Qt>
#include <array>
#include <cstdint>

struct TTastoFunzione {
  int Tasto;                    // a Qt::Key
  Qt::KeyboardModifiers Shift;  // Shift, Alt, Ctrl only
};

inline constexpr int kNumeroTastiFunzione = 14;

// The table, indexed by command number - 1; filled once, never changed.
const std::array<TTastoFunzione, kNumeroTastiFunzione>& TastiFunzione();
// Command `comando` (1..14).
const TTastoFunzione& TastoFunzione(int comando);

// The command of a key press, 0 for none: the first command (1 to 14) whose
// key is `tasto` and whose modifiers are exactly `shift` (keypad and
// meta bits ignored). Key 0 gives 0.
std::uint8_t TastoComando(int tasto, Qt::KeyboardModifiers shift);

// A command's shortcut as a key sequence, and its text ("F11", "Ctrl+F11").
QKeySequence SequenzaComando(int comando);
QString TestoTastoComando(int comando);

// Replaces each "%SF1%" .. "%SF4%" by the shortcut text of commands 11 to 14.
QString EspandiTastiFunzione(const QString& testo);
