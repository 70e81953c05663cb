#pragma once
// The agents module's options of configuration SFVB/01 as the views read
// them: from the database at each call (the base module's configuration
// query is closed first), so an option changed meanwhile counts at once.

#include <QString>

// The option as text; empty when missing or without the base module.
QString OpzioneAgenti(const QString& nome);
// The option as a whole number; `predefinito` when it is not one.
int OpzioneAgentiIntera(const QString& nome, int predefinito = 0);
// True when the option is a number other than 0.
inline bool OpzioneAgentiAttiva(const QString& nome) { return OpzioneAgentiIntera(nome, 0) != 0; }
