-- Units of measure: pieces, boxes, metres and kilograms.
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali) VALUES ('NR', 'Numero', 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali) VALUES ('CF', 'Confezione', 0);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali) VALUES ('MT', 'Metri', 2);
INSERT INTO UnitaMisura (IdUm, DsUm, Decimali) VALUES ('KG', 'Chilogrammi', 3);
