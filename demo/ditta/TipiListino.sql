-- Price-list codes: sales, resellers and purchases, a sale list with box prices and an export list in dollars.
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('VEN', 'Listino di vendita', 'V', 'EUR');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('RIV', 'Listino rivenditori', 'V', 'EUR');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('ACQ', 'Listino di acquisto', 'A', 'EUR');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('V01', 'Listino vendita', 'V', 'EUR');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('USD', 'Listino export in dollari', 'V', 'USD');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino, IdDivisa) VALUES ('A01', 'Listino acquisto', 'A', 'EUR');
