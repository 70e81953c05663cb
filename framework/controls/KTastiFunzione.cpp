/*
 * Holds the table that ties command numbers to keys and answers it in both directions: from a key
 * press to its command, and from a command to its shortcut or hint text. A command's number is its
 * position in the table plus one, so the order of the rows is part of the contract.
 */
#include "framework/controls/KTastiFunzione.h"

namespace {

constexpr Qt::KeyboardModifiers kNone{};

const std::array<TTastoFunzione, kNumeroTastiFunzione> kTable{{
    {Qt::Key_F2, kNone},
    {Qt::Key_F3, kNone},
    {Qt::Key_F4, kNone},
    {Qt::Key_F5, kNone},
    {Qt::Key_F6, kNone},
    {Qt::Key_F7, kNone},
    {Qt::Key_F8, kNone},
    {Qt::Key_F9, kNone},
    {Qt::Key_F9, Qt::ControlModifier},
    {Qt::Key_F10, kNone},
    {Qt::Key_F11, kNone},
    {Qt::Key_F12, kNone},
    {Qt::Key_F11, Qt::ControlModifier},
    {Qt::Key_F12, Qt::ControlModifier},
}};

constexpr Qt::KeyboardModifiers kCounted = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

}  // namespace

const std::array<TTastoFunzione, kNumeroTastiFunzione>& TastiFunzione() { return kTable; }

// The checked access throws std::out_of_range for a number outside 1 to 14, 0 included.
const TTastoFunzione& TastoFunzione(int comando) { return kTable.at(size_t(comando - 1)); }

std::uint8_t TastoComando(int tasto, Qt::KeyboardModifiers shift) {
  if (tasto == 0) return 0;
  shift &= kCounted;
  for (int i = 0; i < kNumeroTastiFunzione; ++i) {
    const TTastoFunzione& t = kTable[size_t(i)];
    // Modifiers must match exactly: Ctrl+F9 passes over the plain F9 of command 8 and stops at
    // command 9.
    if (t.Tasto != tasto || t.Shift != shift) continue;
    // Command 1 answers only the key alone (the main window binds its
    // Ctrl and Shift forms itself).
    if (i == 0 && shift != kNone) continue;
    return std::uint8_t(i + 1);
  }
  return 0;
}

QKeySequence SequenzaComando(int comando) {
  const TTastoFunzione& t = TastoFunzione(comando);
  return QKeySequence(QKeyCombination(t.Shift, Qt::Key(t.Tasto)));
}

QString TestoTastoComando(int comando) { return SequenzaComando(comando).toString(QKeySequence::PortableText); }

QString EspandiTastiFunzione(const QString& testo) {
  if (!testo.contains(QLatin1String("%SF"))) return testo;
  QString out = testo;
  // Placeholder n stands for command 10 + n, so "%SF3%" becomes the text of command 13,
  // "Ctrl+F11".
  for (int n = 1; n <= 4; ++n) out.replace(QStringLiteral("%SF%1%").arg(n), TestoTastoComando(10 + n));
  return out;
}
