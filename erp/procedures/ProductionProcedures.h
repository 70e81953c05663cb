#pragma once
// The production procedures of the company database that the procedure
// modules call through TXStoredProc: on PostgreSQL PL/pgSQL functions
// (sql/postgresql/procedures.sql), on SQLite the C++ procedures registered
// here, on SQL Server the ERP's own.
//
// spPRDAggiornaImpegniSK( KODP ): the commitments of the production order
// (MovImpegno kinds 31, 32, 33) follow its scheduled span; answers one row,
// 1.

// Registers the SQLite procedures (once per process).
void RegistraProcedureProduzioneSqlite();
