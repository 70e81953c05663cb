-- Pieces of the lot classes.
INSERT INTO LottiClassiD (IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('MT', 1, 0, 0, 'C');
INSERT INTO LottiClassiD (IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('MT', 2, 2, 2, '');
INSERT INTO LottiClassiD (IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('MT', 3, 3, 2, '');
INSERT INTO LottiClassiD (IdClasseLotto, NumOrdine, Criterio, Lunghezza, Valore) VALUES ('MT', 4, 10, 4, '');
