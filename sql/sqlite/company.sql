-- System tables of an SQLite company database. The counters (Contatori)
-- live in the counters file beside it: see contatori.sql.

CREATE TABLE IF NOT EXISTS ElencoView (
  Tabella TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
  NomeDB TEXT NOT NULL COLLATE NOCASE
);

-- Record reservations: one row per reserved key, owned by one connected
-- life of a program (host, process, process start, session token).
CREATE TABLE IF NOT EXISTS PrenotazioniRecord (
  Tabella TEXT NOT NULL COLLATE NOCASE,
  Gruppo TEXT NOT NULL COLLATE NOCASE,
  Chiave TEXT NOT NULL COLLATE NOCASE,
  Host TEXT NOT NULL,
  Processo INTEGER NOT NULL,
  InizioSessione TEXT NOT NULL,
  Sessione TEXT NOT NULL,
  DataOra TEXT NOT NULL,
  PRIMARY KEY ( Tabella, Gruppo, Chiave )
);

CREATE INDEX IF NOT EXISTS PrenotazioniRecord_Sessione ON PrenotazioniRecord ( Sessione );
