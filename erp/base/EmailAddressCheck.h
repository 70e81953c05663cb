#pragma once
// The check of a list of e-mail addresses typed into master data and the
// dispatch rules: entries separated by ";" (blanks and control characters also
// separate, double quotes group one entry), each optionally after the sender
// prefix "MITTENTE:", each matching one plain address pattern.

#include <QString>
#include <QStringList>

// The entries of a delimited list as a string list's delimited text reads
// them: an empty entry stays (two delimiters in a row, a trailing one).
QStringList VociElencoDelimitato(const QString& testo, QChar delimitatore);

// True when the text is not empty and every entry is a plain address.
bool IndirizziEMailValidi(const QString& testo);
