-- Courier movement numbers of the current year.
INSERT INTO ProtSpedizioni (Anno, Progressivo) VALUES (2026, 0);
