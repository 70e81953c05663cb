-- The drill is packed in a box (70 %) and a blister (30 %).
UPDATE Articoli SET FlGesConai = 1, FlTipoImballaggio = 0 WHERE IdProdotto = 'TRP-18V';
INSERT INTO CPArticoliConai (IdProdotto, IdMateriale, Percentuale, FlUtilizzo) VALUES ('TRP-18V', 'CA-SCAT', 70, 0);
INSERT INTO CPArticoliConai (IdProdotto, IdMateriale, Percentuale, FlUtilizzo) VALUES ('TRP-18V', 'PL-BLIS', 30, 0);
