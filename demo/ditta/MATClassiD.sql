-- Pieces of the serial classes.
INSERT INTO MATClassiD (IdClasseMat, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('TR', 1, 0, 0, 'TR');
INSERT INTO MATClassiD (IdClasseMat, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('TR', 2, 2, 2, '');
INSERT INTO MATClassiD (IdClasseMat, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('TR', 3, 10, 5, '');
