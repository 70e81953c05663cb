/*
 * Builds an icon from a Qt resource and sets it application-wide.
 */
#include "framework/shell/IconaProgramma.h"

#include <QApplication>

QIcon IconaProgramma() { return QIcon(QStringLiteral(":/icone/tavo-agenti-server.png")); }

void ImpostaIconaProgramma() { QApplication::setWindowIcon(IconaProgramma()); }
