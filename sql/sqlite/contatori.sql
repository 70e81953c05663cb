-- The counters of an SQLite company database, in the file
-- "<name>.contatori.sqlite" beside it, drawn on a connection of their own.
CREATE TABLE IF NOT EXISTS Contatori (
  Tabella TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,
  Contatore INTEGER NOT NULL DEFAULT 0
);
