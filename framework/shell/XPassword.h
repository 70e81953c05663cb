#pragma once
// Scrambling of stored passwords (configurations, e-mail settings). It is
// obfuscation, not protection: whoever stores a scrambled password keeps the
// file or store readable by its owner only.
//
// The scrambled text is the braced password "{...}" in code page 1252, written
// as hexadecimal digits, each digit shifted by its position into the upper-case
// letters and each hexadecimal letter into the lower-case letters.

#include <QString>

QString XCriptaPassword(const QString& Password);

// The password, or the value unchanged when it is not a scrambled text (a
// password stored in plain text keeps working).
QString XDecriptaPassword(const QString& Valore);
