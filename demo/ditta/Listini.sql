-- Price lists: the sale list in euro and an export list in dollars.
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('V01', 'Listino vendita', 'V', 'EUR');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('USD', 'Listino export in dollari', 'V', 'USD');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('A01', 'Listino acquisto', 'A', 'EUR');
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('V01', 'VIT-M6X20', 'NR', '2026-01-01 00:00:00.000', 0.0900, 0, 0, 0, 0, 0);
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('V01', 'VIT-M6X20', 'CF', '2026-01-01 00:00:00.000', 8.0000, 0, 0, 0, 0, 0);
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('V01', 'TRP-18V', 'NR', '2026-01-01 00:00:00.000', 159.0000, 10, 0, 0, 0, 0);
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('V01', 'CAV-3G15', 'MT', '2026-01-01 00:00:00.000', 1.1000, 0, 0, 0, 0, 0);
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('USD', 'TRP-18V', 'NR', '2026-01-01 00:00:00.000', 179.0000, 0, 0, 0, 0, 0);
INSERT INTO Listini (IdListino, IdProdotto, IdUm, DataValidita, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('A01', 'TRP-18V', 'NR', '2026-01-01 00:00:00.000', 98.0000, 0, 0, 0, 0, 0);
-- A customer's own price.
INSERT INTO PrezziCliFor (IdContoTp, IdConto, IdProdotto, IdUm, DataValidita, IdDivisa, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5) VALUES ('CL', 'C0002', 'CAV-3G15', 'MT', '2026-01-01 00:00:00.000', 'EUR', 0.9500, 0, 0, 0, 0, 0);
