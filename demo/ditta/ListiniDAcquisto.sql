-- Purchase list rows derived from the supplier's prices (BULL products plus 0.01).
INSERT INTO ListiniD (KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES (4, 'VIT-M6X20', 'NR', '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 0.0750, 0, 0, 0, 0, 0);
INSERT INTO ListiniD (KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES (4, 'DAD-M6', 'NR', '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 0.0350, 2, 0, 0, 0, 0);
