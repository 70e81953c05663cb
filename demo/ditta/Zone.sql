-- Sales zones.
INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('EM', 'Emilia', 0);
INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('LO', 'Lombardia', 0);
INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('EST', 'Estero', 0);
