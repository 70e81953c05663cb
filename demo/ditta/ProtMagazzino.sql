-- Stock years, as the fiscal years.
INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES (2024, '2024-01-01 00:00:00.000', '2024-12-31 00:00:00.000', 1);
INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES (2025, '2025-01-01 00:00:00.000', '2025-12-31 00:00:00.000', 0);
INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES (2026, '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', 0);
INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES (2027, '2027-01-01 00:00:00.000', '2027-12-31 00:00:00.000', 0);
INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES (2028, '2028-01-01 00:00:00.000', '2028-12-31 00:00:00.000', 0);
