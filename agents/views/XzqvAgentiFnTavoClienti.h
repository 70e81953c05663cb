#pragma once
// fnFV_TavoClienti( agent, date ) -> ( IdConto, IdDestinazione ): the mobile
// customers and destinations of an agent on a date, its own and those of the
// agents it replaces that day (see the company scripts' 20261219 step for
// the rule). SQL Server and PostgreSQL get it from the schema scripts; on
// SQLite it is a table-valued function of the program (an eponymous virtual
// table with the two arguments as hidden columns), so that
// "FROM fnFV_TavoClienti( 'A1', <date> ) S" runs unchanged on all three.

class TXDatabase;

// Registers the SQLite function on the connection (once per connection) and
// for every SQLite connection opened later; nothing on the other servers.
void RegistraFnFVTavoClienti(TXDatabase& db);
