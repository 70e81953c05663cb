-- Units of measure of the articles and price lists.
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('NR', 'Numero', 0, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('CF', 'Confezione', 0, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('KG', 'Chilogrammo', 3, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('MT', 'Metro', 2, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('LT', 'Litro', 2, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('PZ', 'Pezzo', 0, 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali, FlUtilizzo) VALUES ('H', 'Ora', 2, 0);
