#pragma once
// One statement per text on PostgreSQL. Qt's driver sends every text over
// the simple protocol, which runs every command the text holds; before it
// does, the server parses the text through the extended protocol, which
// refuses a second command and runs nothing.

#include <QString>

class TXDatabase;

// The refusal of a text that holds more than one statement.
QString TestoPiuIstruzioniSQL();

// PostgreSQL: raises EXSQLError (TestoPiuIstruzioniSQL) for a text the server
// reads as more than one command, and the server's error for a text it
// cannot parse. `placeholders`: the text carries ":Name" or "?" marks that the
// driver turns into "$n". Texts found sound are remembered. Nothing on the
// other kinds.
void XCheckOneCommand(TXDatabase& db, const QString& sql, bool placeholders);
