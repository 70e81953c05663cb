#pragma once
// Table-valued functions of the program on SQLite connections: eponymous
// virtual tables that stand in for the servers' stored functions. The
// function's arguments are hidden columns; each call runs one query with
// them bound, so "FROM fn( a, b ) F" runs unchanged on the three servers.

#include <string>
#include <vector>

class TXDatabase;

struct XFunzioneTabellaSQLite {
  std::string nome;
  // The answered columns, in order ("IdConto, IdDestinazione").
  std::string colonne;
  // The parameter of the query each argument is bound to, in order (":Data", "?1").
  std::vector<std::string> argomenti;
  // The query whose rows are answered (its columns as `colonne`).
  std::string query;
};

// Registers the function on the connection (once) and on every SQLite
// connection opened later; nothing on the other servers.
void RegistraFunzioneTabellaSQLite(TXDatabase& db, const XFunzioneTabellaSQLite& funzione);
