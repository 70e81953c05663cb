// The database a tool works on: an SQLite file, or, with --postgresql, a
// schema (a logical database) of the PostgreSQL server that libpq's usual
// settings name: PGHOST (default localhost), PGPORT (5432), PGUSER (the
// login name), PGDATABASE (the server database, "tavo" by default). The
// password comes from libpq's password file (PGPASSFILE or ~/.pgpass) or,
// when the server asks for one and a terminal is there, from a prompt;
// never from the command line.
#pragma once

#include "framework/data/XDatabase.h"

#include <QString>
#include <optional>

class QCommandLineParser;
class QCommandLineOption;

struct ToolServer {
  QString host;
  int port = 5432;
  QString user;
  QString catalog;
  QString password;  // only what the prompt gave, kept in memory
};

// A folder the tools ship: <prefix>/share/tavo/<relative> when the tool runs
// installed (from <prefix>/bin), else the source tree's `built`.
QString ShippedFolder(const QString& relative, const QString& built);

// A secret typed at the terminal (/dev/tty) without echo after `question`;
// empty without a terminal.
QString PromptSecret(const QString& question);

// The first line read from the open file descriptor (for scripts: the
// descriptor of a pipe or a file of the caller's); nothing when it cannot be read.
std::optional<QString> ReadSecretFromDescriptor(int fd);

// The server libpq's environment names; raises on a PGPORT that is no port.
ToolServer ServerFromEnvironment();

// A logical database name the server can hold as a schema: a plain
// identifier, lower case. Raises with an Italian text otherwise.
QString SchemaName(const QString& name);

// The comment the tools give a schema they made ("Tavo: ditta", "Tavo: login",
// "Tavo: concentratore"; the demo's end in " (demo)"): the mark of what
// --sostituisci may replace.
QString ToolMark(const QString& role, bool demo);

// Makes the schema, marked with `mark`, in the server database (created,
// from the maintenance database "postgres", only when missing; the citext
// extension the text columns need made when the server database lacks it).
// An existing schema is refused unless `replace`, which drops it first with
// everything it holds, and only when it carries the same mark: the server's
// own schemas (public, pg_*, information_schema) and any other are refused.
void CreateServerSchema(ToolServer& server, const QString& schema, bool replace, const QString& mark);

// Drops the schema with everything it holds (a half-built one); errors are ignored.
void DropServerSchema(ToolServer& server, const QString& schema) noexcept;

// True when the schema exists; raises when the user may not use it.
bool ServerSchemaExists(ToolServer& server, const QString& schema);

// A connection of the system on the schema.
void ConfigureServerConnection(TXDatabase& db, const ToolServer& server, const QString& schema);

// The "Params" text of a company row of the login database.
QString ServerCompanyParams(const ToolServer& server, const QString& schema);

// The registry's "Server" value: host[:port][/catalog].
QString ServerRegistryValue(const ToolServer& server);
