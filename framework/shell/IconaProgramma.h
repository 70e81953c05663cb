#pragma once
// The programs' own icon: every window's title bar and the task bar show it
// (the desktop entry names the same picture, installed beside it).

#include <QIcon>

// The icon built into the shell library.
QIcon IconaProgramma();
// Makes it the application's window icon (QApplication::setWindowIcon).
void ImpostaIconaProgramma();
