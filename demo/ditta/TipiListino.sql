-- Price-list codes.
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino) VALUES ('VEN', 'Listino di vendita', 'V');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino) VALUES ('RIV', 'Listino rivenditori', 'V');
INSERT INTO TipiListino (IdListino, DsListino, FlTipoListino) VALUES ('ACQ', 'Listino di acquisto', 'A');
