-- The database is aligned with program version 5.05.08.
INSERT INTO Versione (IdVersione, VersionePGM, DataAggiornamento, Note) VALUES (0, 50508, '2026-01-10 00:00:00.000', 'Database dimostrativo');
