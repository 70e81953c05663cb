-- The drill bears one WEEE fee unit per piece.
INSERT INTO RAEArticoliTasse (IdProdotto, IdTassa, Quantita) VALUES ('TRP-18V', 'RAE-R4', 1);
