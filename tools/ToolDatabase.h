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

class QCommandLineParser;
class QCommandLineOption;

struct ToolServer {
  QString host;
  int port = 5432;
  QString user;
  QString catalog;
  QString password;  // only what the prompt gave, kept in memory
};

// The server libpq's environment names.
ToolServer ServerFromEnvironment();

// A logical database name the server can hold as a schema: a plain
// identifier, lower case. Raises with an Italian text otherwise.
QString SchemaName(const QString& name);

// Makes sure the server database exists (with the citext extension the
// schema's text columns need), then makes the schema. An existing schema is
// refused unless `replace`, which drops it first with everything it holds.
void CreateServerSchema(ToolServer& server, const QString& schema, bool replace);

// Drops the schema with everything it holds (a half-built one); errors are ignored.
void DropServerSchema(ToolServer& server, const QString& schema) noexcept;

// True when the schema exists.
bool ServerSchemaExists(ToolServer& server, const QString& schema);

// A connection of the system on the schema.
void ConfigureServerConnection(TXDatabase& db, const ToolServer& server, const QString& schema);

// The "Params" text of a company row of the login database.
QString ServerCompanyParams(const ToolServer& server, const QString& schema);

// The registry's "Server" value: host[:port][/catalog].
QString ServerRegistryValue(const ToolServer& server);
