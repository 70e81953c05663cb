#pragma once
// The Windows single-byte code page (1252) that ini files, settings files,
// dictionary descriptors and scrambled passwords are written in. Qt has no
// converter for it, so the mapping of the 32 characters that differ from
// Latin-1 is kept here, once, in the data library that the shell builds on.

#include <QByteArray>
#include <QString>

// Bytes in code page 1252 to text. The five bytes the code page leaves
// undefined map to the control characters of the same value, as Windows does.
// Defined once, by the data layer's dictionary text reading.
QString DecodeWindows1252(const QByteArray& bytes);

// Text to code page 1252; a character the code page lacks becomes '?'.
QByteArray EncodeWindows1252(const QString& text);
