-- Protocol counters of the analytic movements per year.
INSERT INTO ProtAnalitica (Esercizio, Progressivo) VALUES (2024, 0);
INSERT INTO ProtAnalitica (Esercizio, Progressivo) VALUES (2025, 0);
INSERT INTO ProtAnalitica (Esercizio, Progressivo) VALUES (2026, 0);
INSERT INTO ProtAnalitica (Esercizio, Progressivo) VALUES (2027, 0);
INSERT INTO ProtAnalitica (Esercizio, Progressivo) VALUES (2028, 0);
