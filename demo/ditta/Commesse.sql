-- Job orders of the analytic accounting.
INSERT INTO Commesse (IdCommessa, DsCommessa, DataInizio, DataFine, FlUtilizzo) VALUES ('COM2026', 'Commessa ampliamento sede', '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0);
